#pragma once

// The kinds of TvxPDFunction; made through TvxPDFunction::CreateFunction.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/limits.h"
#include "engine/base/recursion_guard.h"
#include "engine/render/function.h"

namespace vx {

class TvxPDStream;

// Nesting limit for stitching functions, and what one top-level function may hold in all:
// a file can share one part many times over at every level, which would otherwise multiply.
constexpr int kMaxFunctionDepth = limits::kFunctionDepth;
constexpr int kMaxFunctionParts = limits::kFunctionParts;
constexpr int64_t kMaxFunctionSamples = limits::kFunctionSamples;

// What one top-level CreateFunction may still build: the nesting guard (which also refuses a
// function that contains itself) and the parts and samples left.
struct TvxFunctionBuild {
  TvxRecursionGuard guard{kMaxFunctionDepth};
  int partsLeft = kMaxFunctionParts;
  int64_t samplesLeft = kMaxFunctionSamples;
};

// CreateFunction for a function met inside another one.
std::unique_ptr<TvxPDFunction> CreateFunctionPart(TvxPDBaseObject* obj, TvxFunctionBuild& build);

// Type 0: a table of samples, interpolated multilinearly.
class TvxPDSampledFunction final : public TvxPDFunction {
 public:
  static constexpr int kMaxInputs = 16;
  // Takes its samples from `build`'s budget.
  TvxPDSampledFunction(TvxPDBaseObject* obj, const TvxPDDictionary* dict, TvxFunctionBuild& build);
  int GetFunctionType() const override { return kSampled; }
  void Transform(const TvxFunctionValues& input, TvxFunctionValues& output) const override;
  bool IsOk() const override { return ok_; }

 private:
  void ReadSamples(TvxPDStream* stream, int bitsPerSample);

  std::array<int32_t, kMaxFunctionValues> size_{};
  Pairs encode_{};
  Pairs decode_{};
  std::array<double, kMaxFunctionValues> inputScale_{};
  std::array<int64_t, kMaxFunctionValues> stride_{};
  int64_t sampleCount_ = 0;
  std::vector<double> samples_;  // up to the end of the data
  double tail_ = 0;              // every sample past the end of the data
  bool ok_ = false;
};

// Type 2: C0 + x^N (C1 - C0).
class TvxPDExponentialFunction final : public TvxPDFunction {
 public:
  explicit TvxPDExponentialFunction(const TvxPDDictionary* dict);
  int GetFunctionType() const override { return kExponential; }
  void Transform(const TvxFunctionValues& input, TvxFunctionValues& output) const override;
  bool IsOk() const override { return ok_; }

 private:
  std::array<double, kMaxFunctionValues> c0_{};
  std::array<double, kMaxFunctionValues> c1_{};
  double exponent_ = 0;
  bool ok_ = false;
};

// Type 3: one of k one-input functions per interval of the domain.
class TvxPDStitchingFunction final : public TvxPDFunction {
 public:
  TvxPDStitchingFunction(const TvxPDDictionary* dict, TvxFunctionBuild& build);
  int GetFunctionType() const override { return kStitching; }
  void Transform(const TvxFunctionValues& input, TvxFunctionValues& output) const override;
  bool IsOk() const override { return ok_; }

 private:
  std::vector<std::unique_ptr<TvxPDFunction>> functions_;
  std::vector<double> ends_;    // k + 1: domain minimum, the bounds, domain maximum
  std::vector<double> encode_;  // 2k
  std::vector<double> scale_;   // k
  bool ok_ = false;
};

// Type 4: recognised but never evaluated, so the factory gives no function for it.
class TvxPDPostScriptFunction final : public TvxPDFunction {
 public:
  int GetFunctionType() const override { return kPostScript; }
};

// /Identity: 32 inputs passed through unchanged.
class TvxPDIdentityFunction final : public TvxPDFunction {
 public:
  TvxPDIdentityFunction();
  std::unique_ptr<TvxPDFunction> Copy() const override;
  int GetFunctionType() const override { return kIdentity; }
  void Transform(const TvxFunctionValues& input, TvxFunctionValues& output) const override {
    output = input;
  }
  bool IsOk() const override { return true; }
};

}  // namespace vx
