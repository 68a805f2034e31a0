#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/pixel_memory.h"

namespace vx::gfx {

struct JpegInfo {
  int width = 0;
  int height = 0;
};

// Reads the frame header only; false when the bytes are not a readable JPEG stream.
bool ReadJpegInfo(const uint8_t* data, size_t size, JpegInfo& info);

// Decodes to opaque 0xAARRGGBB pixels, top row first. Gray, YCbCr, RGB and (Adobe) CMYK data.
// Raises EGraphicsError when the data cannot be decoded.
PixelBytes DecodeJpegArgb(const uint8_t* data, size_t size, int& width, int& height);

// Fills row y (top row 0) of blue, green, red bytes.
using JpegRowSource = std::function<void(int y, uint8_t* bgr)>;

// Compresses rows taken one at a time from `source`, so no full-size copy is made; quality 1 to
// 100, the pixel density in dots per inch written into the JFIF header; 8-bit gray when
// `grayscale`.
Bytes EncodeJpegRows(const JpegRowSource& source, int width, int height, int quality, int xDpi,
                     int yDpi, bool grayscale = false);

// Compresses 24-bit blue-green-red rows (top row first, `stride` bytes apart) at a quality of
// 1 to 100, with the pixel density in dots per inch written into the JFIF header.
Bytes EncodeJpegBgr(const uint8_t* rows, int width, int height, int64_t stride, int quality,
                    int xDpi, int yDpi, bool grayscale = false);

}  // namespace vx::gfx
