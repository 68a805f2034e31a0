/*
 * Converts CIE Lab colours to RGB. L*, a* and b* go to XYZ relative to the white point, then
 * through a fixed XYZ-to-linear-sRGB matrix whose rows are scaled so the white point maps to 1. A
 * square root then gives the output value. Results are memoised per colour in a Memo created on
 * first use, and copies start with none of their own. Gray and CMYK are both derived from the RGB
 * result.
 */
#include <cmath>

#include "engine/model/typed_access.h"
#include "engine/render/color_conversions.h"
#include "engine/render/color_memo.h"

namespace vx {

namespace {

// XYZ to linear RGB (sRGB primaries, D65).
constexpr double kXYZToRGB[3][3] = {{3.240449, -1.537136, -0.498531},
                                    {-0.969265, 1.876011, 0.041556},
                                    {0.055643, -0.204026, 1.057229}};

double LabF(double s) {
  // Inverts the Lab f function. Above 6/29 it cubes; below, it uses the linear segment of slope 3
  // * (6/29)^2 = 108/841.
  return s >= 6.0 / 29.0 ? s * s * s : (108.0 / 841.0) * (s - 4.0 / 29.0);
}

// The start of a component's range when the range lies wholly on one side of zero.
int32_t DefaultComponent(double lo, double hi) {
  // For example, range 10..50 gives 10, range -50..-10 gives -10, and range -100..100 gives 0.
  return lo > 0 ? DoubleToFixed(lo) : hi < 0 ? DoubleToFixed(hi) : 0;
}

}  // namespace

struct TvxPDLabColorSpace::Memo {
  TvxFixedColorMemo<3, 3, 12> rgb;
};

TvxPDLabColorSpace::TvxPDLabColorSpace(TvxPDArray* array)
    : TvxPDColorSpace(array), params_(ReadCIEParams(array, true)) {
  // Lab has no gamma or matrix.
  params_.gamma = {};
  params_.matrix = {};
  const TvxPDDictionary* dict = array ? AsDictionary(array->GetItem(1)) : nullptr;
  if (dict) {
    // A missing Range means -100..100 for both a* and b*. A Range present but not four numbers
    // leaves range_ as initialised.
    if (!dict->GetValue("Range")) {
      range_ = {-100, 100, -100, 100};
    } else if (const auto values = NumberArrayOf(dict, "Range"); values && values->size() == 4) {
      std::copy(values->begin(), values->end(), range_.begin());
    }
  }
  const auto& w = params_.whitePoint;
  // Each scale is the reciprocal of the white point's linear RGB channel, so the white point
  // itself converts to (1, 1, 1).
  for (int i = 0; i < 3; ++i)
    scale_[i] = 1 / (kXYZToRGB[i][0] * w[0] + kXYZToRGB[i][1] * w[1] + kXYZToRGB[i][2] * w[2]);
}

TvxPDLabColorSpace::TvxPDLabColorSpace(const TvxPDLabColorSpace& o)
    : TvxPDColorSpace(o), params_(o.params_), range_(o.range_), scale_(o.scale_) {}

TvxPDLabColorSpace::~TvxPDLabColorSpace() = default;

TvxPDLabColorSpace::Memo& TvxPDLabColorSpace::GetMemo() const {
  if (!memo_) memo_ = std::make_unique<Memo>();
  return *memo_;
}

void TvxPDLabColorSpace::GetDefaultColor(TvxColorComponents& color) const {
  color[0] = 0;
  color[1] = DefaultComponent(range_[0], range_[1]);
  color[2] = DefaultComponent(range_[2], range_[3]);
}

void TvxPDLabColorSpace::GetDefaultRanges(TvxDecodeValues& low, TvxDecodeValues& range,
                                          double maxSample) const {
  low[0] = 0;
  // L* always spans 0..100; maxSample is not used here.
  range[0] = 100;
  low[1] = range_[0];
  range[1] = range_[1] - range_[0];
  low[2] = range_[2];
  range[2] = range_[3] - range_[2];
}

void TvxPDLabColorSpace::ComputeRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  const double l = FixedToDouble(color[0]), a = FixedToDouble(color[1]);
  const double b = FixedToDouble(color[2]);
  // t is the inverse-f argument for Y / Yn, which a* and b* then offset for X and Z.
  const double t = (l + 16) / 116;
  const auto& w = params_.whitePoint;
  const double xyz[3] = {w[0] * LabF(t + a / 500), w[1] * LabF(t), w[2] * LabF(t - b / 200)};
  for (int i = 0; i < 3; ++i) {
    const double linear = scale_[i] * (kXYZToRGB[i][0] * xyz[0] + kXYZToRGB[i][1] * xyz[1] +
                                       kXYZToRGB[i][2] * xyz[2]);
    // Clamping before the square root keeps out-of-gamut negatives from producing NaN.
    rgb[i] = DoubleToFixed(std::sqrt(ClampUnit(linear)));
  }
}

void TvxPDLabColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  // The memo is keyed by the three fixed-point components, so repeated colours skip ComputeRGB.
  if (const int32_t* hit = GetMemo().rgb.Find(color.data())) {
    rgb = {hit[0], hit[1], hit[2]};
    return;
  }
  ComputeRGB(color, rgb);
  GetMemo().rgb.Store(color.data(), rgb.data());
}

void TvxPDLabColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  TvxRGB rgb;
  GetRGB(color, rgb);
  gray = RGBToGray(rgb, kCalibratedGrayWeights);
}

void TvxPDLabColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  TvxRGB rgb;
  GetRGB(color, rgb);
  RGBToCMYK(rgb, cmyk);
}

TvxColorSpaceRef TvxPDLabColorSpace::Copy() const {
  return std::make_shared<TvxPDLabColorSpace>(*this);
}

}  // namespace vx
