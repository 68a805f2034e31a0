#include "platform/graphics/image_writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/base/bmp.h"
#include "engine/base/exceptions.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/file_output.h"
#include "platform/graphics/jpeg_codec.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/tiff_handles.h"
#include "platform/graphics/tiff_strips.h"

namespace vx::gfx {
namespace {

// One pixel of the bitmap as opaque blue, green, red, composed on white.
inline void OpaqueBgr(uint32_t p, uint8_t* out) {
  const uint32_t a = p >> 24;
  const uint32_t white = 255 - a;  // premultiplied: colour + (1 - alpha) × white
  out[0] = uint8_t((p & 0xFF) + white);
  out[1] = uint8_t(((p >> 8) & 0xFF) + white);
  out[2] = uint8_t(((p >> 16) & 0xFF) + white);
}

// A whole row at once: premultiplied colour plus the white left uncovered, never above 255, so
// the three channels add in one 32-bit word; four pixels are packed into three words.
inline uint32_t OnWhite(uint32_t p) {
  return (p & 0xFFFFFF) + (255 - (p >> 24)) * 0x010101u;
}

#if defined(__x86_64__)
// OnWhite on four pixels at a time in 32-bit lanes (carries as in the word arithmetic), the
// three colour bytes of each lane then packed into 12. Each 16-byte store runs 4 bytes past its
// pixels, into the next group's place, so the last groups are left to the word loop. Returns
// the pixels done: a multiple of four.
__attribute__((target("ssse3"))) int BgrGroupsSsse3(const uint32_t* row, int w, uint8_t* out) {
  const __m128i low24 = _mm_set1_epi32(0xFFFFFF), opaque = _mm_set1_epi32(255);
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= w; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    __m128i white = _mm_sub_epi32(opaque, _mm_srli_epi32(p, 24));
    white = _mm_or_si128(white, _mm_or_si128(_mm_slli_epi32(white, 8), _mm_slli_epi32(white, 16)));
    const __m128i bgr = _mm_add_epi32(_mm_and_si128(p, low24), white);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 3), _mm_shuffle_epi8(bgr, pack));
  }
  return x;
}

// The same on eight pixels at a time: each half packed as above, then the two moved together
// (24 bytes, with 8 past them).
__attribute__((target("avx2"))) int BgrGroupsAvx2(const uint32_t* row, int w, uint8_t* out) {
  const __m256i low24 = _mm256_set1_epi32(0xFFFFFF), opaque = _mm256_set1_epi32(255);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  int x = 0;
  for (; x + 11 <= w; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    __m256i white = _mm256_sub_epi32(opaque, _mm256_srli_epi32(p, 24));
    white = _mm256_or_si256(
        white, _mm256_or_si256(_mm256_slli_epi32(white, 8), _mm256_slli_epi32(white, 16)));
    const __m256i bgr = _mm256_add_epi32(_mm256_and_si256(p, low24), white);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 3),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bgr, pack), together));
  }
  return x;
}

int BgrGroupsFast(const uint32_t* row, int w, uint8_t* out) {
  static const bool avx2 = __builtin_cpu_supports("avx2"), ssse3 = __builtin_cpu_supports("ssse3");
  int x = avx2 ? BgrGroupsAvx2(row, w, out) : 0;
  if (ssse3) x += BgrGroupsSsse3(row + x, w - x, out + size_t(x) * 3);
  return x;
}
#else
int BgrGroupsFast(const uint32_t*, int, uint8_t*) {
  return 0;
}
#endif

void BgrRow(const uint32_t* row, int w, uint8_t* out) {
  static_assert(std::endian::native == std::endian::little, "words stored as blue, green, red");
  int x = BgrGroupsFast(row, w, out);
  for (; x + 4 <= w; x += 4) {
    const uint32_t a = OnWhite(row[x]), b = OnWhite(row[x + 1]), c = OnWhite(row[x + 2]),
                   d = OnWhite(row[x + 3]);
    // Three word stores: going through an array on the stack made the compiler reload it in
    // halves that the store buffer cannot forward, which stalled every group of pixels.
    uint8_t* to = out + size_t(x) * 3;
    const uint32_t w0 = a | b << 24, w1 = b >> 8 | c << 16, w2 = c >> 16 | d << 8;
    std::memcpy(to, &w0, 4);
    std::memcpy(to + 4, &w1, 4);
    std::memcpy(to + 8, &w2, 4);
  }
  for (; x < w; ++x) OpaqueBgr(row[x], out + size_t(x) * 3);
}

}  // namespace

int32_t PixelsPerMeterFromDpi(double dpi) {
  return int32_t(std::nearbyint(dpi * 39.370079)) + 1;  // default rounding: half to even
}

namespace {

// The BMP file's description of the bitmap at the depth, without pixels: size, resolution and
// the palette of the indexed depths. Throws for a depth the writer does not make and for rows
// too large for the file's 32-bit sizes.
BmpImage BmpShape(int width, int height, int bitsPerPixel, int32_t xPpm, int32_t yPpm) {
  BmpImage shape;
  shape.width = width;
  shape.height = height;
  shape.bitsPerPixel = bitsPerPixel;
  shape.xPixelsPerMeter = xPpm;
  shape.yPixelsPerMeter = yPpm;
  if (bitsPerPixel == 8)
    for (uint32_t i = 0; i < 256; ++i) shape.palette.push_back(i * 0x010101u);
  else if (bitsPerPixel == 1)
    shape.palette = {0x000000u, 0xFFFFFFu};
  else if (bitsPerPixel != 24 && bitsPerPixel != 32)
    throw EGraphicsError("Unsupported BMP pixel format");
  if (uint64_t(shape.Stride()) * uint64_t(shape.height) > (uint64_t{1} << 32) - 1024)
    throw EGraphicsError("Bitmap too large for a BMP file");
  return shape;
}

// Row y of the bitmap in the file's layout for the depth (`dst` zeroed, one stride long);
// `bgr` is scratch space of width × 3 bytes for the indexed depths.
void BmpRow(const uint32_t* row, int width, int bitsPerPixel, uint8_t* dst, uint8_t* bgr) {
  if (bitsPerPixel == 32) {
    // Straight alpha in the file.
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x], a = p >> 24;
      uint8_t* d = dst + size_t(x) * 4;
      d[3] = uint8_t(a);
      d[0] = a ? uint8_t((p & 0xFF) * 255 / a) : 0;
      d[1] = a ? uint8_t(((p >> 8) & 0xFF) * 255 / a) : 0;
      d[2] = a ? uint8_t(((p >> 16) & 0xFF) * 255 / a) : 0;
    }
    return;
  }
  BgrRow(row, width, bitsPerPixel == 24 ? dst : bgr);
  if (bitsPerPixel == 24) return;
  for (int x = 0; x < width; ++x) {
    const uint8_t* p = bgr + size_t(x) * 3;
    const uint32_t gray = (p[0] * 29u + p[1] * 150u + p[2] * 77u + 128) >> 8;
    if (bitsPerPixel == 8)
      dst[x] = uint8_t(gray);
    else if (gray >= 128)
      dst[x / 8] |= uint8_t(0x80 >> (x % 8));
  }
}

}  // namespace

Bytes EncodeBitmapAsBmp(const Bitmap& bitmap, int bitsPerPixel, int32_t xPpm, int32_t yPpm) {
  BmpImage bmp = BmpShape(bitmap.Width(), bitmap.Height(), bitsPerPixel, xPpm, yPpm);
  if (!bmp.Allocate(int64_t{1} << 40)) throw EGraphicsError("Bitmap too large for a BMP file");
  std::vector<uint8_t> bgr(size_t(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y)
    BmpRow(reinterpret_cast<const uint32_t*>(bitmap.Row(y)), bitmap.Width(), bitsPerPixel,
           bmp.Row(y), bgr.data());
  return EncodeBmp(bmp);
}

// Streams the file: the headers, then each row converted as it is written, bottom row first.
void SaveBmp(const Bitmap& bitmap, const std::string& path, int bitsPerPixel, int32_t xPpm,
             int32_t yPpm) {
  BitmapRows rows(bitmap);
  SaveBmp(rows, path, bitsPerPixel, xPpm, yPpm);
}

namespace {

// The headers, then each row converted as it is written, bottom row first.
void WriteBmp(RowSource& bitmap, FileWriter& file, int bitsPerPixel, int32_t xPpm, int32_t yPpm) {
  const BmpImage shape = BmpShape(bitmap.Width(), bitmap.Height(), bitsPerPixel, xPpm, yPpm);
  const int64_t stride = shape.Stride();
  const Bytes head = EncodeBmpHeader(shape);
  file.Write(head.data(), head.size());
  const RowEncoding encoding = BmpRowEncoding(bitmap.Width(), bitsPerPixel);
  std::vector<uint8_t> row(static_cast<size_t>(stride)), work;
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    encoding.encode(bitmap.Row(y), row.data(), work);
    file.Write(row.data(), row.size());
  }
  file.Close();
}

}  // namespace

void SaveBmp(RowSource& bitmap, const std::string& path, int bitsPerPixel, int32_t xPpm,
             int32_t yPpm) {
  FileWriter file(path);
  WriteBmp(bitmap, file, bitsPerPixel, xPpm, yPpm);
}

RowEncoding BmpRowEncoding(int width, int bitsPerPixel) {
  const BmpImage shape = BmpShape(width, 1, bitsPerPixel, 0, 0);
  RowEncoding encoding;
  encoding.bytes = size_t(shape.Stride());
  encoding.encode = [width, bitsPerPixel](const uint32_t* pixels, uint8_t* out,
                                          std::vector<uint8_t>& work) {
    if (bitsPerPixel == 1) std::fill_n(out, (width + 31) / 32 * 4, 0);
    work.resize(size_t(width) * 3);
    BmpRow(pixels, width, bitsPerPixel, out, work.data());
  };
  return encoding;
}

void SaveBmpSpending(Bitmap& bitmap, const std::string& path, int bitsPerPixel, int32_t xPpm,
                     int32_t yPpm) {
  FileWriter file(path);
  SaveBmpSpending(bitmap, file, bitsPerPixel, xPpm, yPpm, PlaybackThreads());
}

void SaveBmpSpending(Bitmap& bitmap, FileWriter& file, int bitsPerPixel, int32_t xPpm, int32_t yPpm,
                     int threads) {
  const BmpImage shape = BmpShape(bitmap.Width(), bitmap.Height(), bitsPerPixel, xPpm, yPpm);
  const size_t stride = size_t(shape.Stride());
  const Bytes head = EncodeBmpHeader(shape);
  // Each row's encoding is at most as long as its pixels: it replaces them at the row's start.
  const RowEncoding encoding = BmpRowEncoding(bitmap.Width(), bitsPerPixel);
  constexpr int kRowsATurn = 64;
  const int turns = (bitmap.Height() + kRowsATurn - 1) / kRowsATurn;
  OnThreads(turns, threads, [&](int turn) {
    const int top = turn * kRowsATurn;
    EncodeRowsInPlace(encoding, bitmap.Data() + bitmap.Stride() * top,
                      std::min(kRowsATurn, bitmap.Height() - top), bitmap.Stride(),
                      bitmap.Stride());
  });
  file.Write(head.data(), head.size());
  std::vector<iovec> pieces;
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    pieces.push_back({bitmap.Data() + bitmap.Stride() * y, stride});
    if (pieces.size() == 512 || y == 0) {
      file.WriteGathered(pieces);
      pieces.clear();
    }
  }
  file.Close();
}

void SaveBmpBands(int width, int height,
                  const std::function<std::unique_ptr<BandedRows>(RowEncoding)>& bands,
                  const std::string& path, int bitsPerPixel, int32_t xPpm, int32_t yPpm) {
  FileWriter file(path);
  SaveBmpBands(width, height, bands, file, bitsPerPixel, xPpm, yPpm);
}

void SaveBmpBands(int width, int height,
                  const std::function<std::unique_ptr<BandedRows>(RowEncoding)>& bands,
                  FileWriter& file, int bitsPerPixel, int32_t xPpm, int32_t yPpm) {
  const BmpImage shape = BmpShape(width, height, bitsPerPixel, xPpm, yPpm);
  const size_t stride = size_t(shape.Stride());
  const Bytes head = EncodeBmpHeader(shape);
  if (!file.Seekable()) {
    // A pipe or a device takes the rows in order, from the writer.
    WriteBmp(*bands({}), file, bitsPerPixel, xPpm, yPpm);
    return;
  }
  const iovec headPiece{const_cast<uint8_t*>(head.data()), head.size()};
  file.WriteGatheredAt({&headPiece, 1}, 0);
  RowEncoding encoding = BmpRowEncoding(width, bitsPerPixel);
  // A band's rows go bottom row first to where the file holds them: the rows below it come
  // before them.
  encoding.sink = [&file, stride, height, at = head.size()](int top, int rows,
                                                            const uint8_t* encoded) {
    std::vector<iovec> pieces(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
      pieces[size_t(i)] = {const_cast<uint8_t*>(encoded) + size_t(rows - 1 - i) * stride, stride};
    file.WriteGatheredAt(pieces, at + uint64_t(height - top - rows) * stride);
  };
  {
    // Its workers are done with the file before it closes, whatever happens.
    const std::unique_ptr<BandedRows> rows = bands(std::move(encoding));
    rows->Finish();
  }
  file.Close();
}

Bytes EncodeBitmapAsJpeg(const Bitmap& bitmap, int quality, int xDpi, int yDpi, bool grayscale) {
  BitmapRows rows(bitmap);
  return EncodeRowsAsJpeg(rows, quality, xDpi, yDpi, grayscale);
}

Bytes EncodeRowsAsJpeg(RowSource& rows, int quality, int xDpi, int yDpi, bool grayscale) {
  return EncodeJpegRows([&](int y, uint8_t* bgr) { BgrRow(rows.Row(y), rows.Width(), bgr); },
                        rows.Width(), rows.Height(), quality, xDpi, yDpi, grayscale);
}

void SaveJpeg(const Bitmap& bitmap, const std::string& path, int quality, int xDpi, int yDpi,
              bool grayscale) {
  WriteWholeFile(path, EncodeBitmapAsJpeg(bitmap, quality, xDpi, yDpi, grayscale));
}

void SaveJpeg(const Bitmap& bitmap, FileWriter& file, int quality, int xDpi, int yDpi,
              bool grayscale) {
  const Bytes bytes = EncodeBitmapAsJpeg(bitmap, quality, xDpi, yDpi, grayscale);
  file.Write(bytes.data(), bytes.size());
  file.Close();
}

void SaveJpeg(RowSource& rows, const std::string& path, int quality, int xDpi, int yDpi,
              bool grayscale) {
  // The compressed file is small beside the page: held whole, then written at once.
  WriteWholeFile(path, EncodeRowsAsJpeg(rows, quality, xDpi, yDpi, grayscale));
}

// The file behind a TIFF handle: every failed write, seek or close is remembered.
struct TiffWriter::Sink : TiffMessages {
  int fd = -1;
  int error = 0;
};

namespace {

tmsize_t SinkRead(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffWriter::Sink*>(static_cast<void*>(h));
  const ssize_t r = ::read(s->fd, buf, size_t(n));
  return r < 0 ? -1 : r;
}

tmsize_t SinkWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffWriter::Sink*>(static_cast<void*>(h));
  const auto* p = static_cast<const uint8_t*>(buf);
  tmsize_t done = 0;
  while (done < n) {
    const ssize_t r = ::write(s->fd, p + done, size_t(n - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      s->failed = true;
      s->error = r < 0 ? errno : ENOSPC;
      return -1;
    }
    done += r;
  }
  return done;
}

toff_t SinkSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffWriter::Sink*>(static_cast<void*>(h));
  const off_t r = ::lseek(s->fd, off_t(off), whence);
  if (r < 0) {
    s->failed = true;
    s->error = errno;
    return toff_t(-1);
  }
  return toff_t(r);
}

int SinkClose(thandle_t h) {
  auto* s = static_cast<TiffWriter::Sink*>(static_cast<void*>(h));
  if (s->fd >= 0 && ::close(s->fd) != 0) {
    s->failed = true;
    s->error = errno;
  }
  s->fd = -1;
  return 0;
}

toff_t SinkSize(thandle_t h) {
  auto* s = static_cast<TiffWriter::Sink*>(static_cast<void*>(h));
  struct stat st {};
  return ::fstat(s->fd, &st) == 0 ? toff_t(st.st_size) : 0;
}

}  // namespace

TiffWriter::TiffWriter(const std::string& path) : path_(path), sink_(std::make_unique<Sink>()) {
  sink_->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (sink_->fd < 0)
    throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  // libtiff's messages go to the sink of the file they concern, not to standard error.
  TIFF* tif = OpenTiffHandle(path.c_str(), static_cast<thandle_t>(static_cast<void*>(sink_.get())),
                             SinkRead, SinkWrite, SinkSeek, SinkClose, SinkSize, sink_.get());
  if (!tif) {
    SinkClose(static_cast<thandle_t>(static_cast<void*>(sink_.get())));
    throw EFOpenError("Cannot create file \"" + path + "\". " + sink_->message);
  }
  tiff_ = tif;
}

TiffWriter::~TiffWriter() {
  try {
    Close();
  } catch (const std::exception&) {
    // Nobody is left to hear of a failure here.
  }
}

void TiffWriter::AddPage(const Bitmap& bitmap, double xDpi, double yDpi) {
  BitmapRows rows(bitmap);
  AddPage(rows, xDpi, yDpi);
}

void TiffWriter::AddPage(RowSource& bitmap, double xDpi, double yDpi) {
  TIFF* tif = static_cast<TIFF*>(tiff_);
  if (!tif) throw EWriteError("Error writing \"" + path_ + "\". The file is closed");
  SetRgbLzwFields(tif, bitmap.Width(), bitmap.Height());
  const int stripRows = SetPageFields(tif, xDpi, yDpi, pages_);
  // Until its directory is written the page is unfinished: a failure on the way (the rows'
  // playback included) leaves it out of the file, which closes with the pages before it.
  pageOpen_ = true;
  WriteStrips(bitmap, stripRows);
  if (!sink_->failed && !TIFFWriteDirectory(tif)) sink_->failed = true;
  if (!sink_->failed) {
    pageOpen_ = false;
    struct stat st {};
    if (::fstat(sink_->fd, &st) == 0) completeSize_ = uint64_t(st.st_size);
  }
  if (sink_->failed)
    throw EWriteError("Error writing \"" + path_ + "\". " +
                      (sink_->error ? std::strerror(sink_->error) : sink_->message));
  ++pages_;
}

void TiffWriter::WriteStrips(RowSource& bitmap, int stripRows) {
  TIFF* tif = static_cast<TIFF*>(tiff_);
  const int width = bitmap.Width(), height = bitmap.Height();
  const size_t rowPixels = size_t(width), rowBytes = rowPixels * 3;
  const int strips = (height + stripRows - 1) / stripRows;
  // The rows are taken a batch of strips at a time; their strips are made RGB and encoded on
  // all cores, then written in order. LZW is most of a TIFF page's writing.
  constexpr int kBatchRows = 256;
  const int batch = std::max(1, kBatchRows / stripRows);
  const int threads = std::min(PlaybackThreads(), batch);
  std::vector<uint32_t> pixels(size_t(batch) * size_t(stripRows) * rowPixels);
  std::vector<std::vector<uint8_t>> encoded(static_cast<size_t>(batch));
  for (int first = 0; first < strips && !sink_->failed; first += batch) {
    const int count = std::min(batch, strips - first);
    const int top = first * stripRows, bottom = std::min(height, (first + count) * stripRows);
    for (int y = top; y < bottom; ++y)
      std::memcpy(pixels.data() + size_t(y - top) * rowPixels, bitmap.Row(y), rowPixels * 4);
    try {
      OnThreads(threads, threads, [&](int part) {
        // The last strip of the page may be shorter: it has an encoder of its own.
        std::optional<TiffStripEncoder> whole, last;
        std::vector<uint8_t> rgb(size_t(stripRows) * rowBytes);
        for (int i = part; i < count; i += threads) {
          const int rows = std::min(stripRows, height - (first + i) * stripRows);
          const uint32_t* src = pixels.data() + size_t(i) * size_t(stripRows) * rowPixels;
          for (size_t at = 0; at < size_t(rows) * rowPixels; ++at) {
            uint8_t bgr[3];
            OpaqueBgr(src[at], bgr);
            rgb[at * 3] = bgr[2];
            rgb[at * 3 + 1] = bgr[1];
            rgb[at * 3 + 2] = bgr[0];
          }
          TiffStripEncoder& encoder = rows == stripRows
                                          ? (whole ? *whole : whole.emplace(width, rows))
                                          : (last ? *last : last.emplace(width, rows));
          encoded[size_t(i)] = encoder.Encode(rgb.data());
        }
      });
    } catch (const EGraphicsError& e) {
      sink_->failed = true;
      if (sink_->message.empty()) sink_->message = e.Message();
      return;
    }
    for (int i = 0; i < count && !sink_->failed; ++i) {
      std::vector<uint8_t>& bytes = encoded[size_t(i)];
      if (TIFFWriteRawStrip(tif, uint32_t(first + i), bytes.data(), tmsize_t(bytes.size())) < 0)
        sink_->failed = true;
    }
  }
}

void TiffWriter::AddPage(const Metafile& metafile) {
  const int w = std::max(1, int(std::lround(metafile.FrameWidth())));
  const int h = std::max(1, int(std::lround(metafile.FrameHeight())));
  AddPage(RenderMetafile(metafile, w, h), metafile.DpiX(), metafile.DpiY());
}

void TiffWriter::DropUnfinishedPage() {
  // The chain of directories (classic TIFF: 4-byte offsets, in the header's byte order) up to
  // the last complete page, whose link to the next is cleared; then the rest cut off.
  const int fd = sink_->fd;
  uint8_t head[8];
  if (fd < 0 || ::pread(fd, head, 8, 0) != 8) return;
  const bool little = head[0] == 'I';
  const auto u16 = [little](const uint8_t* b) {
    return little ? uint32_t(b[0] | b[1] << 8) : uint32_t(b[0] << 8 | b[1]);
  };
  const auto u32 = [little](const uint8_t* b) {
    return little
               ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
               : uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  };
  off_t link = 4;  // where the offset of the next directory is kept
  for (int page = 0; page < pages_; ++page) {
    uint8_t b[4];
    if (::pread(fd, b, 4, link) != 4) return;
    const off_t dir = off_t(u32(b));
    uint8_t count[2];
    if (dir == 0 || ::pread(fd, count, 2, dir) != 2) return;
    link = dir + 2 + off_t(u16(count)) * 12;
  }
  const uint8_t zero[4] = {0, 0, 0, 0};
  if (::pwrite(fd, zero, 4, link) != 4 || ::ftruncate(fd, off_t(completeSize_)) != 0) {
    sink_->failed = true;
    sink_->error = errno;
  }
}

void TiffWriter::Close() {
  TIFF* tif = static_cast<TIFF*>(tiff_);
  if (!tif) return;
  tiff_ = nullptr;
  if (pageOpen_) {
    // An unfinished page is dropped: the file is cut back to the pages written before it.
    TIFFCleanup(tif);
    DropUnfinishedPage();
    SinkClose(static_cast<thandle_t>(static_cast<void*>(sink_.get())));
    if (sink_->failed && sink_->error)
      throw EWriteError("Error writing \"" + path_ + "\". " + std::strerror(sink_->error));
    return;
  }
  if (!TIFFFlush(tif)) sink_->failed = true;
  TIFFClose(tif);  // closes the file through SinkClose, which records a failure
  if (sink_->failed)
    throw EWriteError("Error writing \"" + path_ + "\". " +
                      (sink_->error ? std::strerror(sink_->error) : sink_->message));
}

void SaveTiff(const Bitmap& bitmap, const std::string& path, double xDpi, double yDpi) {
  TiffWriter writer(path);
  writer.AddPage(bitmap, xDpi, yDpi);
  writer.Close();
}

void SaveTiff(const Metafile& metafile, const std::string& path) {
  TiffWriter writer(path);
  writer.AddPage(metafile);
  writer.Close();
}

}  // namespace vx::gfx
