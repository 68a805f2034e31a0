/*
 * Encodes 32-bit ARGB pixels as PNG, and decodes 8-bit non-interlaced PNGs back into them, with
 * zlib doing deflate, inflate and the CRC. Encoding picks the narrowest colour type the pixels
 * allow and filters each row with whichever filter gives the smallest sum of signed bytes. It
 * streams the rows into a growing deflate buffer, then wraps the result in IHDR, IDAT and IEND
 * chunks. Decoding walks the chunks up to IEND and checks the header and size limits. It then
 * inflates every IDAT piece into one buffer of the exact expected size and undoes the filters row
 * by row.
 */
#include "platform/graphics/png_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/limits.h"

namespace vx::gfx {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// These are the colour-type codes of the PNG standard.
constexpr int kColorGrey = 0, kColorRgb = 2, kColorGreyAlpha = 4, kColorRgba = 6;
// Deflate's best ratio is a little above 1000:1; a larger promise is damaged data.
constexpr uint64_t kMaxInflateRatio = 1100;
// zlib's level 6: within a few per cent of the smallest output at a fraction of level 9's time.
constexpr int kCompressionLevel = 6;

void PutU32Be(Bytes& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

uint32_t U32Be(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A chunk is its data length, type, data and a CRC-32 over type and data; `start` marks where the
// CRC begins, so the length is left out of it.
void Chunk(Bytes& out, const char type[4], const uint8_t* data, size_t size) {
  PutU32Be(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  PutU32Be(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Picks whichever of left, up and up-left is closest to left + up − up-left, with ties favouring
// a, then b. For a=10, b=20, c=5: p=25, pa=15, pb=5, pc=20, so the result is 20.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The row filtered by each of the five filters; the one whose bytes, taken as signed, sum
// smallest usually compresses best.
void FilterRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp,
               std::vector<uint8_t>& best, std::vector<uint8_t>& trial) {
  // `trial` and `best` each hold the filter byte followed by n filtered bytes. Swapping keeps the
  // winner without copying, and the next filter overwrites the other buffer.
  uint64_t bestSum = ~uint64_t{0};
  for (uint8_t f = 0; f < 5; ++f) {
    trial[0] = f;
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
      // Bytes left of the first pixel, and the row above the first row, count as zero.
      const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
      const int b = prev ? prev[i] : 0;
      const int c = prev && i >= size_t(bpp) ? prev[i - bpp] : 0;
      uint8_t v = row[i];
      switch (f) {
        case 1:
          v = uint8_t(v - a);
          break;
        case 2:
          v = uint8_t(v - b);
          break;
        case 3:
          v = uint8_t(v - ((a + b) >> 1));
          break;
        case 4:
          v = uint8_t(v - Paeth(a, b, c));
          break;
        default:
          break;
      }
      trial[i + 1] = v;
      // Each byte scores its distance from zero taken as signed, so 3 and 253 both score 3.
      sum += v < 128 ? v : 256 - v;
    }
    // A filter replaces the best only on a strictly smaller sum, so ties keep the lower filter
    // number. On return, `best` holds the chosen row.
    if (sum < bestSum) bestSum = sum, best.swap(trial);
  }
}

}  // namespace

bool IsPng(const uint8_t* data, size_t size) {
  return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

Bytes EncodePng(const uint32_t* pixels, int width, int height) {
  const size_t count = size_t(width) * size_t(height);
  bool opaque = true, grey = true;
  for (size_t i = 0; i < count && (opaque || grey); ++i) {
    const uint32_t p = pixels[i];
    opaque = opaque && (p >> 24) == 0xFF;
    grey = grey && ((p >> 16) & 0xFF) == ((p >> 8) & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
  }
  // Grey output is used only for opaque pixels; translucent grey pixels are written as RGBA.
  const int color = !opaque ? kColorRgba : grey ? kColorGrey : kColorRgb;
  const int bpp = color == kColorRgba ? 4 : color == kColorRgb ? 3 : 1;
  const size_t rowBytes = size_t(width) * bpp;

  z_stream z{};
  deflateInit(&z, kCompressionLevel);
  // The buffer starts at about half of deflate's worst-case bound plus 1024 bytes, and feed
  // doubles it when it runs short.
  Bytes compressed(deflateBound(&z, uLong((rowBytes + 1) * height)) / 2 + 1024);
  // Feeds `n` bytes (or finishes), growing the output as deflate needs.
  auto feed = [&](const uint8_t* in, size_t n, int flush) {
    z.next_in = const_cast<uint8_t*>(in);
    z.avail_in = uInt(n);
    for (;;) {
      // At least 64 bytes of room are kept before each deflate call. next_out is recomputed from
      // total_out because resizing can move the buffer.
      if (compressed.size() - z.total_out < 64) compressed.resize(compressed.size() * 2);
      z.next_out = compressed.data() + z.total_out;
      // The room offered is capped at 2^30 bytes so that it fits zlib's uInt count.
      z.avail_out = uInt(std::min<size_t>(compressed.size() - z.total_out, 1u << 30));
      const int status = deflate(&z, flush);
      // Without finishing, feeding stops once all input is taken and deflate left output room, so
      // nothing is still pending. When finishing, it stops only at Z_STREAM_END.
      if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
    }
  };
  std::vector<uint8_t> row(rowBytes), prev(rowBytes), best(rowBytes + 1), trial(rowBytes + 1);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      uint8_t* d = row.data() + size_t(x) * bpp;
      if (bpp == 1) {
        // Grey output keeps the low byte, which equals the other two colour bytes for grey pixels.
        d[0] = uint8_t(p);
      } else {
        d[0] = uint8_t(p >> 16), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p);
        if (bpp == 4) d[3] = uint8_t(p >> 24);
      }
    }
    FilterRow(row.data(), y ? prev.data() : nullptr, rowBytes, bpp, best, trial);
    feed(best.data(), best.size(), Z_NO_FLUSH);
    // After the swap, this row serves as the previous row for the next one, and the old previous
    // buffer is overwritten.
    row.swap(prev);
  }
  feed(nullptr, 0, Z_FINISH);
  compressed.resize(z.total_out);
  deflateEnd(&z);

  Bytes out(kSignature, kSignature + 8);
  Bytes header;
  PutU32Be(header, uint32_t(width));
  PutU32Be(header, uint32_t(height));
  // These bytes are bit depth 8, the colour type, then compression, filter and interlace methods,
  // all 0.
  header.insert(header.end(), {8, uint8_t(color), 0, 0, 0});
  Chunk(out, "IHDR", header.data(), header.size());
  // IDAT chunks of at most 1 MiB each.
  for (size_t at = 0; at < compressed.size() || at == 0; at += 1 << 20) {
    const size_t n = std::min<size_t>(compressed.size() - at, 1 << 20);
    Chunk(out, "IDAT", compressed.data() + at, n);
    if (n == 0) break;
  }
  Chunk(out, "IEND", nullptr, 0);
  return out;
}

bool DecodePng(const uint8_t* data, size_t size, PngPixels& out) {
  if (!IsPng(data, size)) return false;
  size_t at = 8;
  uint32_t width = 0, height = 0;
  int color = -1;
  bool sawHeader = false;
  std::vector<std::pair<const uint8_t*, size_t>> idat;
  size_t idatBytes = 0;
  // Each chunk needs 12 bytes for length, type and CRC. CRCs are not checked, and chunks other
  // than these three are skipped.
  while (size - at >= 12) {
    const uint32_t length = U32Be(data + at);
    if (length > size - at - 12) return false;
    const uint8_t* type = data + at + 4;
    const uint8_t* body = data + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13) return false;
      width = U32Be(body), height = U32Be(body + 4);
      // Depth 8, deflate, adaptive filters, not interlaced.
      if (body[8] != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
      color = body[9];
      sawHeader = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      idat.emplace_back(body, length);
      idatBytes += length;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + size_t(length);
  }
  if (!sawHeader || idat.empty()) return false;
  const int bpp = color == kColorGrey        ? 1
                  : color == kColorGreyAlpha ? 2
                  : color == kColorRgb       ? 3
                  : color == kColorRgba      ? 4
                                             : 0;
  if (bpp == 0 || width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24) ||
      uint64_t{width} * height > uint64_t(limits::kDeviceImagePixels))
    return false;
  const size_t rowBytes = size_t(width) * bpp;
  const uint64_t expected = uint64_t(rowBytes + 1) * height;
  // Rejects a header that promises more raw data than the compressed bytes could inflate to. For
  // example, 10,240 bytes of IDAT allow at most 11,264,000 + 1024 bytes.
  if (expected > kMaxInflateRatio * idatBytes + 1024) return false;

  std::vector<uint8_t> raw(expected);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_out = raw.data();
  z.avail_out = uInt(std::min<uint64_t>(expected, UINT32_MAX));
  int status = Z_OK;
  for (const auto& [p, n] : idat) {
    z.next_in = const_cast<uint8_t*>(p);
    z.avail_in = uInt(n);
    status = inflate(&z, Z_NO_FLUSH);
    // Inflating stops at the stream's end, on an error other than Z_BUF_ERROR, or when the buffer
    // is full. A short stream then fails the check below, and data past the expected size is never
    // read.
    if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) break;
    if (z.avail_out == 0) break;
  }
  const uint64_t produced = z.total_out;
  inflateEnd(&z);
  if (produced != expected) return false;

  out.width = int(width), out.height = int(height);
  out.hasAlpha = color == kColorGreyAlpha || color == kColorRgba;
  out.pixels.assign(size_t(width) * height, 0);
  std::vector<uint8_t> prevRow(rowBytes, 0);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = raw.data() + size_t(y) * (rowBytes + 1);
    const uint8_t filter = row[0];
    uint8_t* cur = row + 1;
    // Rows are unfiltered in place in `raw`, so the row above is already reconstructed when it is
    // used; the first row uses zeros instead.
    const uint8_t* prev = y ? cur - rowBytes - 1 : prevRow.data();
    for (size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= size_t(bpp) ? cur[i - bpp] : 0, b = prev[i];
      const int c = i >= size_t(bpp) ? prev[i - bpp] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          cur[i] = uint8_t(cur[i] + a);
          break;
        case 2:
          cur[i] = uint8_t(cur[i] + b);
          break;
        case 3:
          cur[i] = uint8_t(cur[i] + ((a + b) >> 1));
          break;
        case 4:
          cur[i] = uint8_t(cur[i] + Paeth(a, b, c));
          break;
        default:
          // An unknown filter byte rejects the whole file.
          return false;
      }
    }
    uint32_t* dst = out.pixels.data() + size_t(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* s = cur + size_t(x) * bpp;
      uint32_t r, g, bl, alpha = 255;
      // A grey sample fills all three colour channels, and pixels without alpha are opaque (255).
      if (bpp <= 2) {
        r = g = bl = s[0];
        if (bpp == 2) alpha = s[1];
      } else {
        r = s[0], g = s[1], bl = s[2];
        if (bpp == 4) alpha = s[3];
      }
      dst[x] = (alpha << 24) | (r << 16) | (g << 8) | bl;
    }
  }
  return true;
}

}  // namespace vx::gfx
