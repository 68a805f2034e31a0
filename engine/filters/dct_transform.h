#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Natural (row-major) position of each zig-zag index, with 16 spare entries that map past the
// end of a block onto position 63 so that a damaged run can never index outside it.
extern const uint8_t kJpegNaturalOrder[64 + 16];

// Sample of a block whose only nonzero coefficient is the dequantised DC value `dc`.
uint8_t JpegFlatSample(int32_t dc);

// Inverse transform of one block of dequantised coefficients (natural order, each within the
// 16-bit range) into 8 rows of 8 samples, `stride` bytes apart.
void JpegInverseDct(const int32_t coefs[64], uint8_t* out, ptrdiff_t stride);

// Clamps v to 0..255.
inline uint8_t JpegClamp(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// YCbCr to RGB, in place over interleaved pixels of `components` (3 or 4) bytes; with 4
// components (YCCK) the first three become 255 minus R, G and B and the fourth is kept.
void JpegYccToRgb(uint8_t* pixels, int count, int components);

}  // namespace vx
