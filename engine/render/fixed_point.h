#pragma once

// Colour arithmetic in 16.16 fixed point: 0x10000 is 1.0. Every conversion between colour
// spaces reads and writes components in this form.
#include <cmath>
#include <cstdint>

namespace vx {

constexpr int32_t kFixedOne = 0x10000;

// v limited to 0..1.0.
constexpr int32_t ClampFixed(int64_t v) {
  return v < 0 ? 0 : v > kFixedOne ? kFixedOne : static_cast<int32_t>(v);
}

// x limited to 0..1; not-a-number gives 0.
constexpr double ClampUnit(double x) {
  return x > 1 ? 1 : x >= 0 ? x : 0;  // NaN fails both tests
}

// Trunc(x * 65536), saturating at the ends of int32; not-a-number gives 0.
constexpr int32_t DoubleToFixed(double x) {
  const double scaled = x * 65536.0;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);  // truncates toward zero
}

constexpr double FixedToDouble(int32_t v) {
  return v / 65536.0;
}

// Round (to nearest, ties to even) of a value already in 16.16 units, then ClampFixed; a
// value out of range or not a number never reaches the integer conversion.
inline int32_t RoundClampFixed(double v) {
  if (!(v > 0)) return 0;
  if (v >= kFixedOne) return kFixedOne;
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace vx
