/*
 * Reads an ICCBased array: the profile stream's /N gives the component count, clamped into [0,
 * kMaxColorComponents]. An alternate device space comes from /Alternate or, failing that, from N,
 * and /Range gives the component ranges. Gray, RGB, CMYK and default ranges all go to the
 * alternate; without one, colours come out black and ranges use the base default.
 */
#include "engine/model/typed_access.h"
#include "engine/render/color_conversions.h"

namespace vx {

TvxPDICCBasedColorSpace::TvxPDICCBasedColorSpace(TvxPDArray* array,
                                                 const TvxColorSpaceLookup& lookup,
                                                 TvxRecursionGuard& guard)
    : TvxPDColorSpace(array) {
  // Filled first, so every early return still leaves [0, 1] ranges.
  ranges_.fill({0.0, 1.0});
  TvxPDBaseObject* profile = array->GetItem(1);
  const TvxPDStream* stream = AsStream(profile);
  if (!stream) return;
  profile_ = profile;
  const TvxPDDictionary* dict = stream->GetDictionary();
  if (const TvxPDBaseObject* n = dict ? dict->GetValue("N") : nullptr) {
    const std::optional<double> value = AsNumber(n);
    if (!value) return;
    // For example, N 3.7 gives 3, N 40 gives kMaxColorComponents, and N -2 gives 0.
    n_ = *value >= kMaxColorComponents ? kMaxColorComponents
         : *value > 0                  ? static_cast<int>(*value)
                                       : 0;
  }

  const TvxPDName* alternate = dict ? AsName(dict->GetValue("Alternate")) : nullptr;
  // An unrecognised /Alternate name leaves alternate_ empty but still reads /Range; with no
  // /Alternate and an n_ other than 1, 3 or 4, the constructor returns before /Range.
  if (alternate) {
    const std::string& name = alternate->GetValue();
    if (name == "DeviceRGB") alternate_ = DeviceRGBSpace();
    if (name == "DeviceGray") alternate_ = DeviceGraySpace();
    if (name == "DeviceCMYK") alternate_ = DeviceCMYKSpace();
  } else if (n_ == 1) {
    alternate_ = DeviceGraySpace();
  } else if (n_ == 3) {
    alternate_ = DeviceRGBSpace();
  } else if (n_ == 4) {
    alternate_ = DeviceCMYKSpace();
  } else {
    return;
  }

  const std::optional<std::vector<double>> range = NumberArrayOf(dict, "Range");
  // The range is used only when it holds exactly 2n numbers; otherwise every pair stays [0, 1].
  if (range && n_ > 0 && range->size() == 2 * static_cast<size_t>(n_)) {
    for (int i = 0; i < n_; ++i) ranges_[i] = {(*range)[2 * i], (*range)[2 * i + 1]};
  }
}

std::pair<double, double> TvxPDICCBasedColorSpace::GetComponentRange(int i) const {
  // An index outside the array answers [0, 1] instead of reading past it.
  return i >= 0 && i < kMaxColorComponents ? ranges_[i] : std::pair<double, double>{0.0, 1.0};
}

void TvxPDICCBasedColorSpace::GetDefaultColor(TvxColorComponents& color) const {
  for (int i = 0; i < n_; ++i) {
    const auto [lo, hi] = ranges_[i];
    // Zero moved into the range: [0.2, 1] gives 0.2, [-1, -0.5] gives -0.5, and [-1, 1] gives 0.
    color[i] = lo > 0 ? DoubleToFixed(lo) : hi < 0 ? DoubleToFixed(hi) : 0;
  }
}

void TvxPDICCBasedColorSpace::GetDefaultRanges(TvxDecodeValues& low, TvxDecodeValues& range,
                                               double maxSample) const {
  if (alternate_)
    alternate_->GetDefaultRanges(low, range, maxSample);
  else
    TvxPDColorSpace::GetDefaultRanges(low, range, maxSample);
}

void TvxPDICCBasedColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  // Without an alternate, every colour converts to black.
  alternate_ ? alternate_->GetGray(color, gray) : BlackGray(gray);
}

void TvxPDICCBasedColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  alternate_ ? alternate_->GetRGB(color, rgb) : BlackRGB(rgb);
}

void TvxPDICCBasedColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  alternate_ ? alternate_->GetCMYK(color, cmyk) : BlackCMYK(cmyk);
}

TvxColorSpaceRef TvxPDICCBasedColorSpace::Copy() const {
  return std::make_shared<TvxPDICCBasedColorSpace>(*this);
}

}  // namespace vx
