#include <cmath>
#include <cstdint>

#include "engine/model/typed_access.h"
#include "engine/render/function_kinds.h"

namespace vx {

namespace {

// Reads an array of at most 32 numbers into `out`; its length, or -1 when it is too long or
// holds something else.
int ReadValues(const TvxPDArray* array, std::array<double, kMaxFunctionValues>& out) {
  if (array->GetCount() > kMaxFunctionValues) return -1;
  for (int32_t i = 0; i < array->GetCount(); ++i) {
    const std::optional<double> v = AsNumber(array->GetItem(i));
    if (!v) return -1;
    out[static_cast<size_t>(i)] = *v;
  }
  return array->GetCount();
}

// x^n: 1 for n = 0, 0 for x = 0 and n > 0, repeated multiplication for an integral n, else
// e^(n ln x). A negative x with a fractional n has no real power.
double Power(double x, double n) {
  if (n == 0) return 1.0;
  if (x == 0 && n > 0) return 0.0;
  if (n == std::trunc(n) && std::fabs(n) <= 2147483647.0) {
    auto e = static_cast<int64_t>(std::fabs(n));
    double result = 1.0, base = x;
    while (e != 0) {
      if (e & 1) result *= base;
      base *= base;
      e >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
  }
  if (x < 0) {
    if (n != std::trunc(n)) throw ExInvalidFloatOperation();
    return std::pow(x, n);
  }
  return std::exp(n * std::log(x));
}

}  // namespace

TvxPDExponentialFunction::TvxPDExponentialFunction(const TvxPDDictionary* dict) {
  if (!ReadDomainAndRange(dict) || inputCount_ != 1) return;

  if (const TvxPDArray* c0 = AsArray(dict->GetValue("C0"))) {
    if (hasRange_ && c0->GetCount() != outputCount_) return;
    const int count = ReadValues(c0, c0_);
    if (count < 0) return;
    outputCount_ = count;
  } else {
    if (hasRange_ && outputCount_ != 1) return;
    outputCount_ = 1;
    c0_[0] = 0.0;
  }

  if (const TvxPDArray* c1 = AsArray(dict->GetValue("C1"))) {
    if (c1->GetCount() != outputCount_ || ReadValues(c1, c1_) < 0) return;
  } else {
    if (outputCount_ != 1) return;
    c1_[0] = 1.0;
  }

  const std::optional<double> exponent = AsNumber(dict->GetValue("N"));
  if (!exponent) return;
  exponent_ = *exponent;
  ok_ = true;
}

void TvxPDExponentialFunction::Transform(const TvxFunctionValues& input,
                                         TvxFunctionValues& output) const {
  const double p = Power(ClipToDomain0(input[0]), exponent_);
  for (int i = 0; i < outputCount_; ++i) {
    const double y = c0_[i] + p * (c1_[i] - c0_[i]);
    output[i] = hasRange_ ? ClipToRange(y, i) : y;
  }
}

}  // namespace vx
