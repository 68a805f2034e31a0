#pragma once

// Conversions shared by several colour-space families.
#include <algorithm>

#include "engine/render/color_space.h"

namespace vx {

// Primary weights for gray: the device family and the calibrated ones (CalRGB, Lab).
struct TvxGrayWeights {
  double r, g, b;
};
constexpr TvxGrayWeights kDeviceGrayWeights{0.3, 0.59, 0.11};
constexpr TvxGrayWeights kCalibratedGrayWeights{0.299, 0.587, 0.114};

// The + 0.5 comes before the rounding on purpose: gray levels lean towards white.
// `rgb` is any array whose first three entries are r, g, b (they are not clamped first).
template <typename RGB>
int32_t RGBToGray(const RGB& rgb, const TvxGrayWeights& w) {
  return RoundClampFixed(w.r * rgb[0] + w.g * rgb[1] + w.b * rgb[2] + 0.5);
}

// Complements with the common part moved to black.
template <typename RGB>
void RGBToCMYK(const RGB& rgb, TvxCMYK& cmyk) {
  const int32_t c = ClampFixed(int64_t{kFixedOne} - rgb[0]);
  const int32_t m = ClampFixed(int64_t{kFixedOne} - rgb[1]);
  const int32_t y = ClampFixed(int64_t{kFixedOne} - rgb[2]);
  const int32_t k = std::min(c, std::min(m, y));
  cmyk = {c - k, m - k, y - k, k};
}

inline void ClampRGB(const TvxColorComponents& color, TvxRGB& rgb) {
  rgb = {ClampFixed(color[0]), ClampFixed(color[1]), ClampFixed(color[2])};
}

// The calibration dictionary (element 1) of a CalGray (`rgbGamma` false), CalRGB or Lab
// array; every parameter 0 when there is none.
TvxCIEParams ReadCIEParams(const TvxPDArray* array, bool rgbGamma);

// What a space shows when the part it needs (base, alternate, tint function) is missing.
inline void BlackGray(int32_t& gray) {
  gray = 0;
}
inline void BlackRGB(TvxRGB& rgb) {
  rgb = {0, 0, 0};
}
inline void BlackCMYK(TvxCMYK& cmyk) {
  cmyk = {0, 0, 0, kFixedOne};
}

}  // namespace vx
