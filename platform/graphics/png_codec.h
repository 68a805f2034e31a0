#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/bytes.h"

// PNG files of 8-bit samples, for the images a metafile stores: lossless and much smaller than
// raw pixels, and read by every program that reads EMF+ images.
namespace vx::gfx {

// Straight 0xAARRGGBB pixels, top row first, as a PNG file: grey when every pixel is opaque
// grey, RGB when every pixel is opaque, else RGBA.
Bytes EncodePng(const uint32_t* pixels, int width, int height);

struct PngPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // straight 0xAARRGGBB, top row first
  bool hasAlpha = false;
};

// Reads a non-interlaced PNG file of 8-bit grey, grey with alpha, RGB or RGBA samples; false for
// anything else, damaged data, or a size beyond what `data` could hold compressed.
bool DecodePng(const uint8_t* data, size_t size, PngPixels& out);

bool IsPng(const uint8_t* data, size_t size);

}  // namespace vx::gfx
