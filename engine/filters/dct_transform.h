#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Position of each zig-zag index in a block as the decoder keeps it: column-major (horizontal
// frequency * 8 + vertical frequency), the layout the inverse transform reads fastest. 16 spare
// entries map past the end onto position 63 so that a damaged run never indexes outside.
extern const uint8_t kJpegBlockOrder[64 + 16];

// Sample of a block whose only nonzero coefficient is the dequantised DC value `dc`.
uint8_t JpegFlatSample(int32_t dc);

// Inverse transform of one block of dequantised coefficients (in kJpegBlockOrder's layout,
// each within the 16-bit range) into 8 rows of 8 samples, `stride` bytes apart.
void JpegInverseDct(const int32_t coefs[64], uint8_t* out, ptrdiff_t stride);

// Clamps v to 0..255.
inline uint8_t JpegClamp(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// YCbCr rows to interleaved RGB. With a K row (YCCK) the output is CMYK: 255 minus R, G and
// B, then K unchanged.
void JpegYccToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* k,
                  uint8_t* out, int count);

}  // namespace vx
