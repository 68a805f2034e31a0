#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/pixel_memory.h"
#include "engine/base/stream.h"

namespace vx {

// An uncompressed device-independent bitmap in memory: rows top-down (row 0 is the top), each
// padded to a multiple of 4 bytes as in the file; 24- and 32-bit pixels in blue, green, red
// (alpha) order; 1-, 4- and 8-bit pixels index the palette.
struct BmpImage {
  int32_t width = 0;
  int32_t height = 0;
  int bitsPerPixel = 24;          // 1, 4, 8, 24 or 32
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries for indexed images
  int32_t xPixelsPerMeter = 0;
  int32_t yPixelsPerMeter = 0;
  PixelBytes pixels;  // Stride() * height bytes

  static int64_t StrideFor(int32_t width, int bitsPerPixel) {
    return ((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4;
  }
  int64_t Stride() const { return StrideFor(width, bitsPerPixel); }
  uint8_t* Row(int32_t y) { return pixels.data() + Stride() * y; }
  const uint8_t* Row(int32_t y) const { return pixels.data() + Stride() * y; }
  // Sizes the pixel buffer for the current width, height and depth: all bytes 0, or with
  // `zeroed` false left unwritten for a caller that writes every byte. False when the
  // dimensions are invalid or larger than `maxBytes`.
  bool Allocate(int64_t maxBytes = int64_t{1} << 31, bool zeroed = true);
};

// The whole BMP file: file header, 40-byte info header, palette, rows bottom-up.
Bytes EncodeBmp(const BmpImage& image);
// What precedes the rows in that file: the headers and the palette. Only the image's size,
// depth, resolution and palette are read, so a writer may stream the rows itself.
Bytes EncodeBmpHeader(const BmpImage& image);

// Reads an uncompressed BMP file (1, 4, 8, 24 or 32 bits; bottom-up or top-down rows).
// Nothing when the data is not such a file or is truncated.
std::optional<BmpImage> DecodeBmp(const uint8_t* data, size_t size);

}  // namespace vx
