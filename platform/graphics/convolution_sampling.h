#pragma once

#include <pixman.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vx::gfx {

// Samples a 32-bit image through an affine transform with a separable convolution filter and
// PAD repeat, giving the bytes pixman gives for
// `pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, a8r8g8b8 rows, x, y, ...)`.
//
// pixman's fetcher for this filter clamps, unpacks and weighs each of a pixel's taps one channel
// at a time. The arithmetic here is the same (each tap's weight rounded from the two axes'
// weights, the sums rounded and clamped alike), done four channels at once and with the clamping
// left out where the taps lie inside the image.
class ConvolutionSampler {
 public:
  // Null where pixman's result could not be reproduced here (a transform that is not affine, a
  // filter with negative weights) or is not worth it (more than 2^8 phases or 64 taps an axis).
  static std::optional<ConvolutionSampler> For(const uint32_t* pixels, int width, int height,
                                               int strideBytes, bool hasAlpha,
                                               const pixman_transform_t& transform,
                                               const std::vector<pixman_fixed_t>& params);
  // The same for opaque gray levels (one byte a pixel, `strideBytes` apart), giving the bytes
  // pixman gives for the 32-bit image of those grays: one sum a tap instead of four.
  static std::optional<ConvolutionSampler> ForGray(const uint8_t* levels, int width, int height,
                                                   int strideBytes,
                                                   const pixman_transform_t& transform,
                                                   const std::vector<pixman_fixed_t>& params);

  // The same for an image mask's bits (the first pixel in a byte's top bit, rows `strideBytes`
  // apart), giving the bytes pixman gives for cairo's pixels of it: `paint` (0x??RRGGBB, drawn
  // opaque) where a bit is set, nothing where it is clear. One sum a tap instead of four.
  static std::optional<ConvolutionSampler> ForStencil(const uint8_t* bits, int width, int height,
                                                      int strideBytes, uint32_t paint,
                                                      const pixman_transform_t& transform,
                                                      const std::vector<pixman_fixed_t>& params);

  // `rows` rows of `width` pixels from the destination's (x, y), into `out` (`outStride`
  // pixels apart). False, writing nothing, where pixman could not place a row's first pixel
  // (its transform overflows): pixman then leaves that row as it was.
  bool Sample(int x, int y, int width, int rows, uint32_t* out, int outStride) const;

 private:
  static std::optional<ConvolutionSampler> WithFilter(const pixman_transform_t& transform,
                                                      const std::vector<pixman_fixed_t>& params);

  const uint32_t* pixels_ = nullptr;
  const uint8_t* levels_ = nullptr;  // gray levels instead of pixels
  const uint8_t* bits_ = nullptr;    // or stencil bits, painted in paint_
  uint32_t paint_ = 0;
  int width_ = 0, height_ = 0;
  int stridePixels_ = 0;
  uint32_t alphaMask_ = 0;
  pixman_transform_t transform_{};
  int cwidth_ = 0, cheight_ = 0, xPhaseBits_ = 0, yPhaseBits_ = 0;
  std::vector<int32_t> xWeights_, yWeights_;  // per phase, cwidth_ / cheight_ each
};

}  // namespace vx::gfx
