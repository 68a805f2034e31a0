/*
 * Encodes and decodes uncompressed BMP files to and from BmpImage, which keeps its rows top-down
 * in memory. EncodeBmp writes what EncodeBmpHeader builds and then the rows from last to first,
 * because a positive height in the file means bottom-up rows. DecodeBmp checks the headers and
 * every bound against the data size, reads the palette for depths up to 8, sizes the buffer
 * through Allocate and copies each row whole. All multi-byte fields go through the little-endian
 * Put and Get helpers.
 */
#include "engine/base/bmp.h"

#include <cstring>

namespace vx {

namespace {

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
uint32_t Get16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
  return Get16(p) | (Get16(p + 2) << 16);
}

bool ValidDepth(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32;
}

}  // namespace

bool BmpImage::Allocate(int64_t maxBytes, bool zeroed) {
  if (width <= 0 || height <= 0 || !ValidDepth(bitsPerPixel)) return false;
  const int64_t stride = Stride();
  // Comparing the stride with maxBytes / height avoids forming stride × height, which could
  // overflow. For example, width 100 at 24 bits has a stride of 300, so height 10 needs 3000
  // bytes.
  if (stride > maxBytes / height) return false;
  if (zeroed) {
    pixels.assign(static_cast<size_t>(stride * height), 0);
  } else {
    pixels.clear();
    pixels.resize(static_cast<size_t>(stride * height));
  }
  return true;
}

Bytes EncodeBmpHeader(const BmpImage& image) {
  const size_t paletteEntries = image.bitsPerPixel <= 8 ? image.palette.size() : 0;
  // The 14-byte file header plus the 40-byte info header plus 4 bytes per palette entry; an 8-bit
  // image with 256 entries gives 1078.
  const uint32_t offBits = 14 + 40 + static_cast<uint32_t>(paletteEntries * 4);
  const uint64_t imageSize =
      static_cast<uint64_t>(image.Stride()) * static_cast<uint64_t>(image.height);
  Bytes b;
  b.reserve(offBits);
  b.push_back('B');
  b.push_back('M');
  Put32(b, static_cast<uint32_t>(offBits + imageSize));
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(image.width));
  Put32(b, static_cast<uint32_t>(image.height));  // positive: bottom-up rows
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(image.bitsPerPixel));
  Put32(b, 0);  // BI_RGB
  Put32(b, static_cast<uint32_t>(imageSize));
  Put32(b, static_cast<uint32_t>(image.xPixelsPerMeter));
  Put32(b, static_cast<uint32_t>(image.yPixelsPerMeter));
  Put32(b, static_cast<uint32_t>(paletteEntries));
  Put32(b, 0);
  // Each 0x00RRGGBB entry written little-endian lands in the file as blue, green, red, 0.
  for (size_t i = 0; i < paletteEntries; ++i) Put32(b, image.palette[i] & 0xFFFFFF);
  return b;
}

Bytes EncodeBmp(const BmpImage& image) {
  const int64_t stride = image.Stride();
  Bytes b = EncodeBmpHeader(image);
  b.reserve(b.size() + static_cast<uint64_t>(stride) * static_cast<uint64_t>(image.height));
  // Memory row height - 1 is written first, because the positive height written above declares
  // bottom-up rows.
  for (int32_t y = image.height - 1; y >= 0; --y) {
    const uint8_t* row = image.Row(y);
    b.insert(b.end(), row, row + stride);
  }
  return b;
}

std::optional<BmpImage> DecodeBmp(const uint8_t* data, size_t size) {
  // 54 is the file header plus the smallest accepted info header.
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const uint32_t offBits = Get32(data + 10);
  const uint32_t headerSize = Get32(data + 14);
  // Larger info headers are accepted; the palette is read from just past whatever size is given.
  if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > size) return std::nullopt;
  BmpImage img;
  img.width = static_cast<int32_t>(Get32(data + 18));
  const auto rawHeight = static_cast<int32_t>(Get32(data + 22));
  img.bitsPerPixel = static_cast<int>(Get16(data + 28));
  const uint32_t compression = Get32(data + 30);
  img.xPixelsPerMeter = static_cast<int32_t>(Get32(data + 38));
  img.yPixelsPerMeter = static_cast<int32_t>(Get32(data + 42));
  uint32_t colors = Get32(data + 46);
  // Only 0 (plain RGB) is accepted, or 3 at 32 bits, where the pixels are copied as they stand.
  if (compression != 0 && !(compression == 3 && img.bitsPerPixel == 32)) return std::nullopt;
  // INT32_MIN has no positive counterpart, so it cannot be negated into a height.
  if (rawHeight == INT32_MIN) return std::nullopt;
  const bool topDown = rawHeight < 0;
  img.height = topDown ? -rawHeight : rawHeight;
  if (!ValidDepth(img.bitsPerPixel) || img.width <= 0 || img.height <= 0) return std::nullopt;
  if (img.bitsPerPixel <= 8) {
    const uint32_t maxColors = 1u << img.bitsPerPixel;
    // A count of 0, or more than the depth allows, means the full table, such as 256 colors at 8
    // bits.
    if (colors == 0 || colors > maxColors) colors = maxColors;
    const uint64_t palStart = 14 + static_cast<uint64_t>(headerSize);
    if (palStart + colors * 4ull > size) return std::nullopt;
    for (uint32_t i = 0; i < colors; ++i)
      img.palette.push_back(Get32(data + palStart + i * 4) & 0xFFFFFF);
  }
  const int64_t stride = img.Stride();
  // offBits is checked first so that size - offBits cannot wrap.
  if (offBits > size || static_cast<uint64_t>(stride) * img.height > size - offBits)
    return std::nullopt;
  if (!img.Allocate(int64_t{1} << 31, /*zeroed=*/false)) return std::nullopt;  // rows copied whole
  for (int32_t y = 0; y < img.height; ++y) {
    // In a bottom-up file of height 3, memory row 0 comes from file row 2.
    const int32_t fileRow = topDown ? y : img.height - 1 - y;
    std::memcpy(img.Row(y), data + offBits + stride * fileRow, static_cast<size_t>(stride));
  }
  return img;
}

}  // namespace vx
