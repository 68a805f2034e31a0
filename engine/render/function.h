#pragma once

// PDF functions (sampled, exponential, stitching, PostScript calculator, identity): the tint
// transforms of Separation and DeviceN colour spaces and the parts of stitching functions.
// A function never changes after construction, so one function may be evaluated from
// several places; Transform allocates nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/base/exceptions.h"
#include "engine/base/object.h"

namespace vx {

class TvxPDBaseObject;
class TvxPDDictionary;

constexpr int kMaxFunctionValues = 32;

// Inputs and outputs of Transform: a function reads its first GetInputCount inputs and
// writes its outputs from the start of the output array.
using TvxFunctionValues = std::array<double, kMaxFunctionValues>;

// Raised by an exponential function asked for a negative number to a fractional power; like
// any damage it ends the content stream being drawn.
VX_FIXED_EXCEPTION(ExInvalidFloatOperation, "Invalid floating point operation")

class TvxPDFunction : public TvxObject {
 public:
  // The codes GetFunctionType answers.
  enum Type : int {
    kIdentity = 0,
    kSampled = 1,
    kExponential = 2,
    kStitching = 3,
    kPostScript = 4
  };

  // A function from a stream (sampled data), a dictionary or the name /Identity; nullptr for
  // anything it cannot evaluate (an unknown or malformed description, a PostScript
  // calculator, a stitching function that reaches itself again). The caller owns the result.
  // Reading the samples of a sampled function may raise the stream errors of a broken filter.
  static std::unique_ptr<TvxPDFunction> CreateFunction(TvxPDBaseObject* obj);

  // A function of the same kind and parameters, or nullptr where the kind keeps no working
  // copy (only the identity copies itself).
  virtual std::unique_ptr<TvxPDFunction> Copy() const { return nullptr; }
  virtual int GetFunctionType() const { return kIdentity; }
  // Writes GetOutputCount outputs (32 for the identity), each within the range when the
  // function has one. Allocates nothing.
  virtual void Transform(const TvxFunctionValues& input, TvxFunctionValues& output) const {}
  virtual bool IsOk() const { return false; }

  // Reads /Domain (required, at most 32 pairs of numbers) and /Range (optional, at most 32
  // pairs of numbers); false when either is malformed.
  bool ReadDomainAndRange(const TvxPDDictionary* dict);

  int GetInputCount() const { return inputCount_; }
  int GetOutputCount() const { return outputCount_; }
  bool HasRange() const { return hasRange_; }
  std::pair<double, double> GetDomain(int i) const { return domain_[static_cast<size_t>(i)]; }
  std::pair<double, double> GetRange(int i) const { return range_[static_cast<size_t>(i)]; }

 protected:
  using Pairs = std::array<std::pair<double, double>, kMaxFunctionValues>;

  // Input 0 limited to the first domain pair; not-a-number gives the minimum.
  double ClipToDomain0(double x) const {
    if (!(x >= domain_[0].first)) return domain_[0].first;
    return x > domain_[0].second ? domain_[0].second : x;
  }
  // Output j limited to its range pair.
  double ClipToRange(double y, int j) const {
    const auto [lo, hi] = range_[static_cast<size_t>(j)];
    return y < lo ? lo : y > hi ? hi : y;
  }

  int inputCount_ = 0;   // /Domain pairs
  int outputCount_ = 0;  // /Range pairs, 0 without /Range
  Pairs domain_{};
  Pairs range_{};
  bool hasRange_ = false;
};

}  // namespace vx
