#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Natural (row-major) position of each zig-zag index, with 16 spare entries that map past the
// end of a block onto position 63 so that a damaged run can never index outside it.
extern const uint8_t kJpegNaturalOrder[64 + 16];

// Sample of a block whose only nonzero coefficient is the dequantised DC value `dc`.
uint8_t JpegFlatSample(int32_t dc);

// Inverse transform of one block of dequantised coefficients (natural order, each
// within the 16-bit range) into 8 rows of 8 samples, `stride` bytes apart. Bit r of `rowMask`
// is set when coefficient row r may hold a nonzero value; the other rows are taken as zero.
void JpegInverseDct(const int32_t coefs[64], uint8_t* out, ptrdiff_t stride,
                    unsigned rowMask = 0xFF);

// Clamps v to 0..255.
inline uint8_t JpegClamp(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// YCbCr rows to interleaved RGB. With a K row (YCCK) the output is CMYK: 255 minus R, G and
// B, then K unchanged.
void JpegYccToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* k,
                  uint8_t* out, int count);

}  // namespace vx
