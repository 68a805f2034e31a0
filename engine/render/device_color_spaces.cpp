// DeviceGray, CalGray, DeviceRGB, CalRGB and DeviceCMYK.
#include <algorithm>
#include <memory>
#include <utility>

#include "engine/model/typed_access.h"
#include "engine/render/color_conversions.h"
#include "engine/render/color_memo.h"

namespace vx {

namespace {

// Reads an array of exactly N numbers into `out`; anything else leaves `out` as it is.
template <size_t N>
void ReadExactly(const TvxPDDictionary* dict, std::string_view key, std::array<double, N>& out) {
  const std::optional<std::vector<double>> values = NumberArrayOf(dict, key);
  if (values && values->size() == N) std::copy(values->begin(), values->end(), out.begin());
}

}  // namespace

// Reads the calibration dictionary (element 1) of a CalGray, CalRGB or Lab array.
TvxCIEParams ReadCIEParams(const TvxPDArray* array, bool rgbGamma) {
  TvxCIEParams p;
  const TvxPDDictionary* dict = array ? AsDictionary(array->GetItem(1)) : nullptr;
  if (!dict) return p;
  if (!dict->GetValue("WhitePoint")) p.whitePoint = {1, 1, 1};
  ReadExactly(dict, "WhitePoint", p.whitePoint);
  ReadExactly(dict, "BlackPoint", p.blackPoint);
  if (rgbGamma) {
    if (!dict->GetValue("Gamma")) p.gamma = {1, 1, 1};
    ReadExactly(dict, "Gamma", p.gamma);
    ReadExactly(dict, "Matrix", p.matrix);
  } else {
    p.gamma[0] = NumberOr(dict, "Gamma", 0.0);
  }
  return p;
}

// Gray families.

void TvxPDDeviceGrayColorSpace::GetDefaultColor(TvxColorComponents& color) const {
  color[0] = 0;
}

void TvxPDDeviceGrayColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  gray = ClampFixed(color[0]);
}

void TvxPDDeviceGrayColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  const int32_t g = ClampFixed(color[0]);
  rgb = {g, g, g};
}

void TvxPDDeviceGrayColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  cmyk = {0, 0, 0, ClampFixed(int64_t{kFixedOne} - color[0])};
}

TvxColorSpaceRef TvxPDDeviceGrayColorSpace::Copy() const {
  return std::make_shared<TvxPDDeviceGrayColorSpace>(*this);
}

TvxPDCalGrayColorSpace::TvxPDCalGrayColorSpace(TvxPDArray* array)
    : TvxPDDeviceGrayColorSpace(array), params_(ReadCIEParams(array, false)) {}

TvxColorSpaceRef TvxPDCalGrayColorSpace::Copy() const {
  return std::make_shared<TvxPDCalGrayColorSpace>(*this);
}

// RGB families.

void TvxPDDeviceRGBColorSpace::GetDefaultColor(TvxColorComponents& color) const {
  color[0] = color[1] = color[2] = 0;
}

void TvxPDDeviceRGBColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  gray = RGBToGray(color, kDeviceGrayWeights);
}

void TvxPDDeviceRGBColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  ClampRGB(color, rgb);
}

void TvxPDDeviceRGBColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  RGBToCMYK(color, cmyk);
}

TvxColorSpaceRef TvxPDDeviceRGBColorSpace::Copy() const {
  return std::make_shared<TvxPDDeviceRGBColorSpace>(*this);
}

TvxPDCalRGBColorSpace::TvxPDCalRGBColorSpace(TvxPDArray* array)
    : TvxPDDeviceRGBColorSpace(array), params_(ReadCIEParams(array, true)) {}

void TvxPDCalRGBColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  gray = RGBToGray(color, kCalibratedGrayWeights);
}

TvxColorSpaceRef TvxPDCalRGBColorSpace::Copy() const {
  return std::make_shared<TvxPDCalRGBColorSpace>(*this);
}

// DeviceCMYK.

namespace {

// R, G, B of the sixteen corners of the CMYK cube, in the order c, m, y, k each take their
// complement (0) or their value (1), k varying slowest: corner index is k*8 + c*4 + m*2 + y.
constexpr double kCMYKCorners[16][3] = {{1, 1, 1},
                                        {1, 0.949, 0},
                                        {0.9255, 0, 0.549},
                                        {0.9294, 0.1098, 0.1412},
                                        {0, 0.6784, 0.9373},
                                        {0, 0.651, 0.3137},
                                        {0.1804, 0.1922, 0.5725},
                                        {0.2118, 0.2119, 0.2235},
                                        {0.1373, 0.1216, 0.1255},
                                        {0.1098, 0.102, 0},
                                        {0.1412, 0, 0},
                                        {0.1333, 0, 0},
                                        {0, 0.0588, 0.1412},
                                        {0, 0.0745, 0},
                                        {0, 0, 0.0078},
                                        {0, 0, 0}};

}  // namespace

namespace {

// sum over the corners of weight x the corner's value in `channel`, in table order; corners
// whose value is 0 add nothing and are left out (adding w * 0 never changes a finite sum).
template <int Channel, int... Corner>
double CornerSum(const double* w, std::integer_sequence<int, Corner...>) {
  double sum = 0;
  ((kCMYKCorners[Corner][Channel] != 0 ? (sum += w[Corner] * kCMYKCorners[Corner][Channel]) : sum),
   ...);
  return sum;
}

}  // namespace

void TvxPDDeviceCMYKColorSpace::ComputeRGB(const TvxColorComponents& color, TvxRGB& rgb) {
  const double c = FixedToDouble(color[0]), m = FixedToDouble(color[1]);
  const double y = FixedToDouble(color[2]), k = FixedToDouble(color[3]);
  const double fc[2] = {1 - c, c}, fm[2] = {1 - m, m}, fy[2] = {1 - y, y}, fk[2] = {1 - k, k};
  // Each corner's weight is ((fc * fm) * fy) * fk; the partial products are shared.
  double cm[4], cmy[8], w[16];
  for (int i = 0; i < 4; ++i) cm[i] = fc[i >> 1] * fm[i & 1];
  for (int i = 0; i < 8; ++i) cmy[i] = cm[i >> 1] * fy[i & 1];
  for (int i = 0; i < 16; ++i) w[i] = cmy[i & 7] * fk[i >> 3];
  constexpr auto corners = std::make_integer_sequence<int, 16>();
  rgb = {ClampFixed(DoubleToFixed(CornerSum<0>(w, corners))),
         ClampFixed(DoubleToFixed(CornerSum<1>(w, corners))),
         ClampFixed(DoubleToFixed(CornerSum<2>(w, corners)))};
}

void TvxPDDeviceCMYKColorSpace::GetDefaultColor(TvxColorComponents& color) const {
  color[0] = color[1] = color[2] = 0;
  color[3] = kFixedOne;
}

void TvxPDDeviceCMYKColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  gray = RoundClampFixed(double{kFixedOne} - color[3] - 0.3 * color[0] - 0.59 * color[1] -
                         0.11 * color[2] + 0.5);
}

void TvxPDDeviceCMYKColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  // One memo per thread: the unnamed DeviceCMYK space is shared by every document. Made on
  // first use, so that the many threads that never convert CMYK do not each start with it
  // (128 KiB a thread, zeroed and faulted in as each thread is made).
  thread_local std::unique_ptr<TvxFixedColorMemo<4, 3, 12>> memo;
  if (!memo) memo = std::make_unique<TvxFixedColorMemo<4, 3, 12>>();
  if (const int32_t* hit = memo->Find(color.data())) {
    rgb = {hit[0], hit[1], hit[2]};
    return;
  }
  ComputeRGB(color, rgb);
  memo->Store(color.data(), rgb.data());
}

void TvxPDDeviceCMYKColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  cmyk = {ClampFixed(color[0]), ClampFixed(color[1]), ClampFixed(color[2]), ClampFixed(color[3])};
}

TvxColorSpaceRef TvxPDDeviceCMYKColorSpace::Copy() const {
  return std::make_shared<TvxPDDeviceCMYKColorSpace>(*this);
}

}  // namespace vx
