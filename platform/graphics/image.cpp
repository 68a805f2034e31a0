/*
 * Builds immutable images from scan lines, packed pixels, gray levels, stencil bits, or BMP or
 * JPEG file bytes. Each factory checks the size with CheckSize before passing pixels to the
 * constructor, which sets hasAlpha_ from whatever pixels it is given. Gray, stencil and JPEG
 * images hold their compact data with empty pixels_, and Pixels fills pixels_ once under decoded_,
 * so concurrent callers share one conversion. HeldBytes reports the compact size for gray and
 * stencil images.
 */
#include "platform/graphics/image.h"

#include <algorithm>
#include <cstring>

#include "engine/base/bmp.h"
#include "engine/base/limits.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/image_surfaces.h"
#include "platform/graphics/jpeg_codec.h"

namespace vx::gfx {
namespace {

constexpr int64_t kMaxPixels = limits::kDeviceImagePixels;

// The product is taken in int64_t, so two positive int dimensions cannot overflow it before the
// comparison.
void CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width * height > kMaxPixels)
    throw EGraphicsError("Invalid image size");
}

// 24- and 32-bit rows are read as blue, green, red bytes, and the fourth byte is ignored. Lower
// depths index the palette, with the first pixel in a byte's top bits. An index past the palette
// gives black, and every pixel comes out opaque.
PixelBytes PixelsFromBmp(const BmpImage& bmp) {
  CheckSize(bmp.width, bmp.height);
  PixelBytes out(size_t(bmp.width) * bmp.height * 4);
  for (int32_t y = 0; y < bmp.height; ++y) {
    const uint8_t* row = bmp.Row(y);
    uint32_t* dst = reinterpret_cast<uint32_t*>(out.data()) + size_t(y) * bmp.width;
    for (int32_t x = 0; x < bmp.width; ++x) {
      uint32_t rgb = 0;
      switch (bmp.bitsPerPixel) {
        case 24:
        case 32: {
          const uint8_t* p = row + size_t(x) * (bmp.bitsPerPixel / 8);
          rgb = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
          break;
        }
        default: {
          const int bits = bmp.bitsPerPixel;
          const int64_t bit = int64_t{x} * bits;
          // For 4 bits and x = 3: bit 12, so byte 1 with shift 8 - 4 - 4 = 0, which is the low
          // nibble.
          const int shift = 8 - bits - int(bit % 8);
          const uint32_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
          rgb = index < bmp.palette.size() ? bmp.palette[index] & 0xFFFFFF : 0;
        }
      }
      dst[x] = 0xFF000000u | rgb;
    }
  }
  return out;
}

// Whether any pixel's alpha is below 255. The pixels of a block are ANDed together, which the
// compiler does many at a time: the alpha of the result is 255 only if every one's is.
bool AnyTranslucent(const uint32_t* pixels, size_t count) {
  constexpr size_t kBlock = 64;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    uint32_t all = 0xFFFFFFFFu;
    for (size_t j = 0; j < kBlock; ++j) all &= pixels[i + j];
    // Any value below 0xFF000000 has an alpha byte under 0xFF. The pixels after the last whole
    // block are checked one by one below.
    if (all < 0xFF000000u) return true;
  }
  return std::any_of(pixels + i, pixels + count, [](uint32_t p) { return p < 0xFF000000u; });
}

// Whether every pixel of a stencil is painted (padding bits aside).
bool AllBitsSet(const uint8_t* bits, int width, int height, int stride) {
  const size_t full = size_t(width) / 8;
  const int rest = width % 8;
  // The top `rest` bits of the last byte: rest 3 gives 0x1FE0, which truncates to 0xE0, so padding
  // bits are never tested.
  const auto lastMask = uint8_t(0xFF00 >> rest);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bits + size_t(stride) * y;
    uint8_t all = 0xFF;
    for (size_t i = 0; i < full; ++i) all &= row[i];
    if (all != 0xFF || (rest && (row[full] & lastMask) != lastMask)) return false;
  }
  return true;
}

}  // namespace

// Images built with empty pixels (JPEG, gray, stencil) get false here. FromStencilBits sets the
// flag itself afterwards.
Image::Image(int width, int height, PixelBytes pixels, Bytes jpeg)
    : width_(width), height_(height), pixels_(std::move(pixels)), jpeg_(std::move(jpeg)) {
  // JPEG data (decoded on first use) gives opaque pixels.
  hasAlpha_ = AnyTranslucent(reinterpret_cast<const uint32_t*>(pixels_.data()), pixels_.size() / 4);
}

std::shared_ptr<const Image> Image::FromArgbScanlines(int width, int height, int64_t stride,
                                                      const uint8_t* data, size_t size,
                                                      bool flipVertical) {
  CheckSize(width, height);
  if (stride < int64_t{width} * 4) throw EGraphicsError("Invalid image stride");
  // The last line needs only its pixels, not its padding.
  if (uint64_t(stride) * uint64_t(height - 1) + uint64_t(width) * 4 > size)
    throw EGraphicsError("Image data shorter than its size");
  const size_t rowBytes = size_t(width) * 4;
  PixelBytes pixels(rowBytes * height);
  for (int y = 0; y < height; ++y) {
    // Source rows are `stride` apart, destination rows are packed `rowBytes` apart, so any padding
    // is dropped.
    const int srcRow = flipVertical ? height - 1 - y : y;
    std::memcpy(pixels.data() + rowBytes * y, data + stride * srcRow, rowBytes);
  }
  return std::make_shared<Image>(width, height, std::move(pixels), Bytes{});
}

std::shared_ptr<const Image> Image::FromPixels(int width, int height,
                                               std::vector<uint32_t> pixels) {
  CheckSize(width, height);
  // The count is checked in pixels, not bytes; each uint32_t becomes four bytes by memcpy in
  // native byte order.
  if (pixels.size() != size_t(width) * height) throw EGraphicsError("Invalid image size");
  PixelBytes bytes(pixels.size() * 4);
  std::memcpy(bytes.data(), pixels.data(), bytes.size());
  return std::make_shared<Image>(width, height, std::move(bytes), Bytes{});
}

std::shared_ptr<const Image> Image::FromPixelBytes(int width, int height, PixelBytes pixels,
                                                   bool premultiply) {
  CheckSize(width, height);
  if (pixels.size() != size_t(width) * height * 4) throw EGraphicsError("Invalid image size");
  auto image = std::make_shared<Image>(width, height, std::move(pixels), Bytes{});
  // Opaque images skip the pass, so premultiplied_ stays false for them even when it was asked
  // for.
  if (premultiply && image->hasAlpha_) {
    // Premultiplying keeps every alpha byte: the image has alpha as its straight pixels had.
    PremultiplyPixels(reinterpret_cast<uint32_t*>(image->pixels_.data()),
                      image->pixels_.size() / 4);
    image->premultiplied_ = true;
  }
  return image;
}

std::shared_ptr<const Image> Image::FromGrayBytes(int width, int height, int stride,
                                                  PixelBytes gray) {
  CheckSize(width, height);
  if (stride < width || stride % 4 != 0 || gray.size() != size_t(stride) * size_t(height))
    throw EGraphicsError("Invalid image size");
  auto image = std::make_shared<Image>(width, height, PixelBytes{}, Bytes{});
  image->gray_ = std::move(gray);
  image->grayStride_ = stride;
  return image;
}

std::shared_ptr<const Image> Image::FromStencilBits(int width, int height, int stride,
                                                    PixelBytes bits, uint32_t paint) {
  CheckSize(width, height);
  // The data must be exactly `stride * height` bytes, so the last row keeps its padding, unlike
  // FromArgbScanlines.
  if (stride < (width + 7) / 8 || stride % 4 != 0 || bits.size() != size_t(stride) * size_t(height))
    throw EGraphicsError("Invalid image size");
  auto image = std::make_shared<Image>(width, height, PixelBytes{}, Bytes{});
  // Forcing the alpha byte makes the paint opaque whatever the caller passed.
  image->paint_ = paint | 0xFF000000u;
  // Any clear bit shows kStencilClear, which is transparent, so the image has alpha.
  image->hasAlpha_ = !AllBitsSet(bits.data(), width, height, stride);
  image->stencil_ = std::move(bits);
  image->stencilStride_ = stride;
  return image;
}

std::shared_ptr<const Image> Image::FromEncoded(Bytes bytes) {
  // A leading 'BM' selects the BMP reader; otherwise a readable JPEG header is required; anything
  // else raises.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    std::optional<BmpImage> bmp = DecodeBmp(bytes.data(), bytes.size());
    if (!bmp) throw EGraphicsError("Cannot decode BMP image data");
    const int w = bmp->width, h = bmp->height;
    return std::make_shared<Image>(w, h, PixelsFromBmp(*bmp), Bytes{});
  }
  JpegInfo info;
  if (ReadJpegInfo(bytes.data(), bytes.size(), info)) {
    CheckSize(info.width, info.height);
    // Only the header is read here. The bytes are kept and decoded in Pixels, and its dimensions
    // become the image's.
    return std::make_shared<Image>(info.width, info.height, PixelBytes{}, std::move(bytes));
  }
  throw EGraphicsError("Unknown image format");
}

std::span<const uint32_t> Image::Pixels() const {
  if (IsStencil()) {
    // pixels_ is mutable, so a const image can fill it; each stencil row starts at its own stride
    // offset.
    std::call_once(decoded_, [this] {
      PixelBytes spread(size_t(width_) * height_ * 4);
      auto* out = reinterpret_cast<uint32_t*>(spread.data());
      for (int y = 0; y < height_; ++y)
        SpreadStencil(stencil_.data() + size_t(stencilStride_) * y, 0, size_t(width_), paint_,
                      kStencilClear, out + size_t(width_) * y);
      pixels_ = std::move(spread);
    });
  } else if (IsGray()) {
    std::call_once(decoded_, [this] {
      PixelBytes spread(size_t(width_) * height_ * 4);
      auto* out = reinterpret_cast<uint32_t*>(spread.data());
      for (int y = 0; y < height_; ++y)
        SpreadGrays(gray_.data() + size_t(grayStride_) * y, size_t(width_),
                    out + size_t(width_) * y);
      pixels_ = std::move(spread);
    });
  } else if (!jpeg_.empty()) {
    // One thread decodes (an image may be shared by pages recorded and played at once), the
    // others wait; a failure raises in every call.
    std::call_once(decoded_, [this] {
      int w = 0, h = 0;
      PixelBytes decoded = DecodeJpegArgb(jpeg_.data(), jpeg_.size(), w, h);
      // A stream whose frame differs from its header's promise is padded or cut to the header.
      decoded.resize(size_t(width_) * height_ * 4, 0xFF);
      // Padding or cutting at the end can only mend a height difference, because rows are packed
      // `w` pixels apart; a different width would shift every row.
      if (w != width_) throw EGraphicsError("Cannot decode JPEG image data");
      pixels_ = std::move(decoded);
    });
  }
  return {reinterpret_cast<const uint32_t*>(pixels_.data()), pixels_.size() / 4};
}

void SpreadGrays(const uint8_t* levels, size_t count, uint32_t* out) {
  // Multiplying by 0x010101 copies the level into red, green and blue: 0x80 gives 0xFF808080.
  for (size_t i = 0; i < count; ++i) out[i] = levels[i] * 0x010101u | 0xFF000000u;
}

void SpreadStencil(const uint8_t* bits, size_t first, size_t count, uint32_t paint, uint32_t clear,
                   uint32_t* out) {
  // Pixel x is bit 7 - x % 8 of byte x / 8. With first 5 and count 12, pixels 5 to 7 go one by
  // one, 8 to 15 as one byte, and 16 alone.
  size_t x = first;
  const size_t end = first + count;
  // Up to a whole byte, then eight pixels a byte, then the rest.
  for (; x < end && x % 8 != 0; ++x) *out++ = (bits[x / 8] >> (7 - x % 8)) & 1 ? paint : clear;
  for (; x + 8 <= end; x += 8, out += 8) {
    const uint8_t byte = bits[x / 8];
    for (int b = 0; b < 8; ++b) out[b] = (byte >> (7 - b)) & 1 ? paint : clear;
  }
  for (; x < end; ++x) *out++ = (bits[x / 8] >> (7 - x % 8)) & 1 ? paint : clear;
}

size_t Image::HeldBytes() const {
  // JPEG and plain images count four bytes a pixel, whether or not the JPEG has been decoded yet.
  if (IsStencil()) return stencil_.size();
  return IsGray() ? gray_.size() : size_t(width_) * size_t(height_) * 4;
}

}  // namespace vx::gfx
