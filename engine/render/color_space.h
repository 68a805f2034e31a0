#pragma once

// Colour spaces: the eleven PDF families, each turning the components of a colour (16.16
// fixed point, see fixed_point.h) into gray, RGB or CMYK. No colour management is done:
// calibration parameters are read and kept, ICC profiles are not read.
//
// Ownership and sharing: CreateColorSpace hands out a TvxColorSpaceRef, a shared pointer to
// an immutable space, so a graphics state copied on q shares its spaces without copying
// them. Unnamed device spaces are process-wide singletons (DeviceGraySpace() and friends).
// A space owns its parts (base, alternate, tint function). Spaces with memo caches (Lab,
// Separation, DeviceN) make them on their first conversion (a document may list thousands of
// spaces it never draws) and update them inside the const conversions: such a space is used
// by one thread at a time (one document draws on one thread); the device singletons keep
// their caches per thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/element.h"
#include "engine/render/fixed_point.h"
#include "engine/render/function.h"

namespace vx {

class TvxPDArray;
class TvxPDBaseObject;
class TvxRecursionGuard;

constexpr int kMaxColorComponents = 32;

// The components of a colour; a conversion reads only as many as its space has.
using TvxColorComponents = std::array<int32_t, kMaxColorComponents>;
using TvxRGB = std::array<int32_t, 3>;   // r, g, b
using TvxCMYK = std::array<int32_t, 4>;  // c, m, y, k
// Decode defaults for images, one per component.
using TvxDecodeValues = std::array<double, kMaxColorComponents>;

// The codes GetKind answers.
enum class TvxColorSpaceKind : uint8_t {
  DeviceGray = 0,
  CalGray = 1,
  DeviceRGB = 2,
  CalRGB = 3,
  DeviceCMYK = 4,
  Lab = 5,
  ICCBased = 6,
  Indexed = 7,
  Separation = 8,
  DeviceN = 9,
  Pattern = 10,
};

class TvxPDColorSpace;
using TvxColorSpaceRef = std::shared_ptr<const TvxPDColorSpace>;

// Resolves a colour-space resource name (the key under /ColorSpace of the resources in use)
// to its value, nullptr when there is none. The factory asks it for names that are not
// device space names.
using TvxColorSpaceLookup = std::function<TvxPDBaseObject*(std::string_view name)>;

class TvxPDColorSpace : public TvxPDElement {
 public:
  // The space an object describes: a device space name ("DeviceGray"/"G", "DeviceRGB"/"RGB",
  // "DeviceCMYK"/"CMYK"), any other name through `lookup` when one is given, or an array
  // whose first element names the family. nullptr for anything else (and for a space that
  // reaches itself again through its parts). The result carries `resourceName`.
  static TvxColorSpaceRef CreateColorSpace(TvxPDBaseObject* obj, std::string_view resourceName = {},
                                           const TvxColorSpaceLookup& lookup = {});
  // The same for a space met inside another one (a base, an alternate, an underlying space).
  static TvxColorSpaceRef CreateColorSpace(TvxPDBaseObject* obj, std::string_view resourceName,
                                           const TvxColorSpaceLookup& lookup,
                                           TvxRecursionGuard& guard);

  // The initial colour after cs/CS; the base writes nothing.
  virtual void GetDefaultColor(TvxColorComponents& color) const {}
  virtual int GetComponentCount() const = 0;
  virtual TvxColorSpaceKind GetKind() const = 0;
  // Decode defaults for images: Low 0 and Range 1 per component unless the family says
  // otherwise. `maxSample` is the largest sample value of the image.
  virtual void GetDefaultRanges(TvxDecodeValues& low, TvxDecodeValues& range,
                                double maxSample) const;
  // Conversions; none fails, none allocates.
  virtual void GetGray(const TvxColorComponents& color, int32_t& gray) const = 0;
  virtual void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const = 0;
  virtual void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const = 0;
  // A new space of the same kind and parameters, without the resource name.
  virtual TvxColorSpaceRef Copy() const = 0;

  bool HasName(std::string_view name) const { return resourceName_ == name; }
  const std::string& GetResourceName() const { return resourceName_; }
  // The colour-space array it was made from; nullptr for a space made from a name.
  TvxPDArray* GetArray() const { return array_; }

  TvxPDColorSpace& operator=(const TvxPDColorSpace&) = delete;

 protected:
  explicit TvxPDColorSpace(TvxPDArray* array)
      : TvxPDElement(nullptr, nullptr, nullptr), array_(array) {}
  // Copies keep the array, never the resource name.
  TvxPDColorSpace(const TvxPDColorSpace& o)
      : TvxPDElement(nullptr, nullptr, nullptr), array_(o.array_) {}

 private:
  friend class TvxColorSpaceFactory;
  TvxPDArray* array_ = nullptr;
  std::string resourceName_;
};

// The unnamed device spaces, shared by everyone.
TvxColorSpaceRef DeviceGraySpace();
TvxColorSpaceRef DeviceRGBSpace();
TvxColorSpaceRef DeviceCMYKSpace();

// Calibration parameters, read and kept but not used by the conversions.
struct TvxCIEParams {
  std::array<double, 3> whitePoint{};
  std::array<double, 3> blackPoint{};
  std::array<double, 3> gamma{};  // CalGray uses the first
  std::array<double, 9> matrix{};
};

class TvxPDDeviceGrayColorSpace : public TvxPDColorSpace {
 public:
  explicit TvxPDDeviceGrayColorSpace(TvxPDArray* array = nullptr) : TvxPDColorSpace(array) {}
  TvxPDDeviceGrayColorSpace(const TvxPDDeviceGrayColorSpace&) = default;
  void GetDefaultColor(TvxColorComponents& color) const override;
  int GetComponentCount() const override { return 1; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::DeviceGray; }
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;
};

class TvxPDCalGrayColorSpace : public TvxPDDeviceGrayColorSpace {
 public:
  explicit TvxPDCalGrayColorSpace(TvxPDArray* array);
  TvxPDCalGrayColorSpace(const TvxPDCalGrayColorSpace&) = default;
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::CalGray; }
  TvxColorSpaceRef Copy() const override;
  const TvxCIEParams& GetParams() const { return params_; }

 private:
  TvxCIEParams params_;
};

class TvxPDDeviceRGBColorSpace : public TvxPDColorSpace {
 public:
  explicit TvxPDDeviceRGBColorSpace(TvxPDArray* array = nullptr) : TvxPDColorSpace(array) {}
  TvxPDDeviceRGBColorSpace(const TvxPDDeviceRGBColorSpace&) = default;
  void GetDefaultColor(TvxColorComponents& color) const override;
  int GetComponentCount() const override { return 3; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::DeviceRGB; }
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;
};

class TvxPDCalRGBColorSpace : public TvxPDDeviceRGBColorSpace {
 public:
  explicit TvxPDCalRGBColorSpace(TvxPDArray* array);
  TvxPDCalRGBColorSpace(const TvxPDCalRGBColorSpace&) = default;
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::CalRGB; }
  // Calibrated families weigh the primaries 0.299, 0.587, 0.114.
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  TvxColorSpaceRef Copy() const override;
  const TvxCIEParams& GetParams() const { return params_; }

 private:
  TvxCIEParams params_;
};

class TvxPDDeviceCMYKColorSpace : public TvxPDColorSpace {
 public:
  explicit TvxPDDeviceCMYKColorSpace(TvxPDArray* array = nullptr) : TvxPDColorSpace(array) {}
  TvxPDDeviceCMYKColorSpace(const TvxPDDeviceCMYKColorSpace&) = default;
  void GetDefaultColor(TvxColorComponents& color) const override;
  int GetComponentCount() const override { return 4; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::DeviceCMYK; }
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;
  // The interpolation over the sixteen-corner table, without the memo cache.
  static void ComputeRGB(const TvxColorComponents& color, TvxRGB& rgb);
};

class TvxPDLabColorSpace : public TvxPDColorSpace {
 public:
  explicit TvxPDLabColorSpace(TvxPDArray* array);
  TvxPDLabColorSpace(const TvxPDLabColorSpace&);
  ~TvxPDLabColorSpace() override;
  void GetDefaultColor(TvxColorComponents& color) const override;
  int GetComponentCount() const override { return 3; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::Lab; }
  void GetDefaultRanges(TvxDecodeValues& low, TvxDecodeValues& range,
                        double maxSample) const override;
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;
  const TvxCIEParams& GetParams() const { return params_; }
  // aMin, aMax, bMin, bMax.
  const std::array<double, 4>& GetRange() const { return range_; }
  // The interpolation without the memo cache.
  void ComputeRGB(const TvxColorComponents& color, TvxRGB& rgb) const;

 private:
  struct Memo;
  TvxCIEParams params_;
  std::array<double, 4> range_{};
  std::array<double, 3> scale_{};  // kr, kg, kb
  Memo& GetMemo() const;
  mutable std::unique_ptr<Memo> memo_;  // made on the first conversion
};

class TvxPDICCBasedColorSpace : public TvxPDColorSpace {
 public:
  TvxPDICCBasedColorSpace(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                          TvxRecursionGuard& guard);
  TvxPDICCBasedColorSpace(const TvxPDICCBasedColorSpace&) = default;
  void GetDefaultColor(TvxColorComponents& color) const override;
  int GetComponentCount() const override { return n_; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::ICCBased; }
  void GetDefaultRanges(TvxDecodeValues& low, TvxDecodeValues& range,
                        double maxSample) const override;
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;
  const TvxPDColorSpace* GetAlternate() const { return alternate_.get(); }
  // The declared (low, high) of component i.
  std::pair<double, double> GetComponentRange(int i) const;

 private:
  int n_ = 0;
  TvxColorSpaceRef alternate_;
  std::array<std::pair<double, double>, kMaxColorComponents> ranges_{};
  TvxPDBaseObject* profile_ = nullptr;  // the stream, not read
};

class TvxPDIndexedColorSpace : public TvxPDColorSpace {
 public:
  TvxPDIndexedColorSpace(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                         TvxRecursionGuard& guard);
  TvxPDIndexedColorSpace(const TvxPDIndexedColorSpace&) = default;
  void GetDefaultColor(TvxColorComponents& color) const override;
  int GetComponentCount() const override { return 1; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::Indexed; }
  void GetDefaultRanges(TvxDecodeValues& low, TvxDecodeValues& range,
                        double maxSample) const override;
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;

  const TvxPDColorSpace* GetBase() const { return base_.get(); }
  // -1 when the array gave no usable hival.
  int GetHival() const { return hival_; }
  // The table: (hival + 1) entries of base-component bytes, zero where the data ran short.
  const std::string& GetLookup() const { return table_; }
  // The base components of entry `index` (clamped to 0..hival).
  void LookupComponents(int32_t color, TvxColorComponents& base) const;

 private:
  int EntryOf(int32_t color) const;
  TvxColorSpaceRef base_;
  int hival_ = -1;
  std::string table_;
  TvxPDBaseObject* lookupObject_ = nullptr;  // the lookup string or stream as given
  std::vector<TvxRGB> rgb_;                  // each entry converted once
};

class TvxPDSeparationColorSpace : public TvxPDColorSpace {
 public:
  TvxPDSeparationColorSpace(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                            TvxRecursionGuard& guard);
  TvxPDSeparationColorSpace(const TvxPDSeparationColorSpace&);
  ~TvxPDSeparationColorSpace() override;
  void GetDefaultColor(TvxColorComponents& color) const override;
  int GetComponentCount() const override { return 1; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::Separation; }
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;

  const std::string& GetColorant() const { return colorant_; }
  const TvxPDColorSpace* GetAlternate() const { return alternate_.get(); }
  const TvxPDFunction* GetTintTransform() const { return tint_.get(); }

 private:
  struct Memo;
  // The alternate's components for a tint through the function (zero beyond its outputs).
  void TintToAlternate(int32_t tint, TvxColorComponents& alt) const;
  std::string colorant_;
  TvxColorSpaceRef alternate_;
  std::shared_ptr<const TvxPDFunction> tint_;
  Memo& GetMemo() const;
  mutable std::unique_ptr<Memo> memo_;  // made on the first conversion
};

class TvxPDDeviceNColorSpace : public TvxPDColorSpace {
 public:
  TvxPDDeviceNColorSpace(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                         TvxRecursionGuard& guard);
  TvxPDDeviceNColorSpace(const TvxPDDeviceNColorSpace&);
  ~TvxPDDeviceNColorSpace() override;
  void GetDefaultColor(TvxColorComponents& color) const override;
  int GetComponentCount() const override { return n_; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::DeviceN; }
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;

  const std::vector<std::string>& GetColorants() const { return colorants_; }
  const TvxPDColorSpace* GetAlternate() const { return alternate_.get(); }
  const TvxPDFunction* GetTintTransform() const { return tint_.get(); }

 private:
  struct Memo;
  // The alternate's components for the colour through the function; false without one.
  bool TintToAlternate(const TvxColorComponents& color, TvxColorComponents& alt) const;
  int n_ = 0;
  std::vector<std::string> colorants_;
  TvxColorSpaceRef alternate_;
  std::shared_ptr<const TvxPDFunction> tint_;
  Memo& GetMemo() const;
  mutable std::unique_ptr<Memo> memo_;  // made on the first conversion
};

class TvxPDPatternColorSpace : public TvxPDColorSpace {
 public:
  TvxPDPatternColorSpace(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                         TvxRecursionGuard& guard);
  TvxPDPatternColorSpace(const TvxPDPatternColorSpace&) = default;
  int GetComponentCount() const override { return 0; }
  TvxColorSpaceKind GetKind() const override { return TvxColorSpaceKind::Pattern; }
  void GetGray(const TvxColorComponents& color, int32_t& gray) const override;
  void GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const override;
  void GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const override;
  TvxColorSpaceRef Copy() const override;
  const TvxPDColorSpace* GetUnder() const { return under_.get(); }

 private:
  TvxColorSpaceRef under_;
};

}  // namespace vx
