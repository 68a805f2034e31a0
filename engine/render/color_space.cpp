/*
 * Turns a colour-space name or array into a colour-space object. A device name without a resource
 * name yields a shared instance. Any other name goes to the lookup callback and is resolved again.
 * An array is dispatched on its first element. One recursion guard travels through every step,
 * including the constructors of families that hold base or alternate spaces, so circular names and
 * self-containing arrays stop at a depth limit.
 */
#include "engine/render/color_space.h"

#include "engine/base/limits.h"
#include "engine/base/recursion_guard.h"
#include "engine/model/typed_access.h"
#include "engine/render/render_diagnostics.h"

namespace vx {

namespace {

// How deep spaces may nest through bases, alternates and underlying spaces; real files need
// two or three levels.
constexpr int kMaxColorSpaceDepth = limits::kColorSpaceDepth;

enum class DeviceName { None, Gray, RGB, CMYK };

DeviceName DeviceNameOf(std::string_view name) {
  // Each device family is matched by its full name or its short form.
  if (name == "DeviceGray" || name == "G") return DeviceName::Gray;
  if (name == "DeviceRGB" || name == "RGB") return DeviceName::RGB;
  if (name == "DeviceCMYK" || name == "CMYK") return DeviceName::CMYK;
  return DeviceName::None;
}

std::shared_ptr<TvxPDColorSpace> MakeDevice(DeviceName kind, TvxPDArray* array) {
  switch (kind) {
    case DeviceName::Gray:
      // `array` is null when the space comes from a bare name.
      return std::make_shared<TvxPDDeviceGrayColorSpace>(array);
    case DeviceName::RGB:
      return std::make_shared<TvxPDDeviceRGBColorSpace>(array);
    case DeviceName::CMYK:
      return std::make_shared<TvxPDDeviceCMYKColorSpace>(array);
    case DeviceName::None:
      break;
  }
  return nullptr;
}

std::shared_ptr<TvxPDColorSpace> MakeFromArray(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                                               TvxRecursionGuard& guard) {
  const TvxPDName* family = AsName(array->GetItem(0));
  // An array starting with a non-name, or with an unknown family, yields nullptr.
  if (!family) return nullptr;
  const std::string& name = family->GetValue();
  if (const DeviceName device = DeviceNameOf(name); device != DeviceName::None)
    return MakeDevice(device, array);
  if (name == "CalRGB") return std::make_shared<TvxPDCalRGBColorSpace>(array);
  if (name == "CalGray") return std::make_shared<TvxPDCalGrayColorSpace>(array);
  if (name == "Lab") return std::make_shared<TvxPDLabColorSpace>(array);
  // Families that hold other spaces receive the lookup and this same guard, so their nested spaces
  // count against the depth already used.
  if (name == "ICCBased") return std::make_shared<TvxPDICCBasedColorSpace>(array, lookup, guard);
  if (name == "Indexed" || name == "I")
    return std::make_shared<TvxPDIndexedColorSpace>(array, lookup, guard);
  if (name == "Separation")
    return std::make_shared<TvxPDSeparationColorSpace>(array, lookup, guard);
  if (name == "DeviceN") return std::make_shared<TvxPDDeviceNColorSpace>(array, lookup, guard);
  if (name == "Pattern") return std::make_shared<TvxPDPatternColorSpace>(array, lookup, guard);
  return nullptr;
}

}  // namespace

// Gives a made space its resource name before it is handed out as immutable.
class TvxColorSpaceFactory {
 public:
  static TvxColorSpaceRef Named(std::shared_ptr<TvxPDColorSpace> space, std::string_view name) {
    if (space) space->resourceName_ = name;
    return space;
  }
};

TvxColorSpaceRef TvxPDColorSpace::CreateColorSpace(TvxPDBaseObject* obj,
                                                   std::string_view resourceName,
                                                   const TvxColorSpaceLookup& lookup) {
  // Each top-level request starts with a fresh budget of kMaxColorSpaceDepth levels.
  TvxRecursionGuard guard(kMaxColorSpaceDepth);
  return CreateColorSpace(obj, resourceName, lookup, guard);
}

TvxColorSpaceRef TvxPDColorSpace::CreateColorSpace(TvxPDBaseObject* obj,
                                                   std::string_view resourceName,
                                                   const TvxColorSpaceLookup& lookup,
                                                   TvxRecursionGuard& guard) {
  if (const TvxPDName* name = AsName(obj)) {
    if (const DeviceName device = DeviceNameOf(name->GetValue()); device != DeviceName::None) {
      // The shared instances carry no resource name, so a named device space is built as its own
      // instance instead of renaming the shared one.
      if (resourceName.empty()) {
        return device == DeviceName::Gray  ? DeviceGraySpace()
               : device == DeviceName::RGB ? DeviceRGBSpace()
                                           : DeviceCMYKSpace();
      }
      return TvxColorSpaceFactory::Named(MakeDevice(device, nullptr), resourceName);
    }
    if (!lookup) return nullptr;
    TvxPDBaseObject* value = lookup(name->GetValue());
    // Names resolving to names count towards the depth limit, so a resource naming itself
    // ends there; an array reached twice is refused below.
    TvxRecursionGuard::Scope scope = guard.Enter(TvxRecursionKey::None());
    // The resolved value is built under the caller's resourceName, not the name it resolved
    // through. A name the lookup does not know gives nullptr without a note.
    if (!value || !scope) return nullptr;
    return CreateColorSpace(value, resourceName, lookup, guard);
  }
  TvxPDArray* array = AsArray(obj);
  if (!array || array->GetCount() == 0) return nullptr;
  // Keyed on the array's identity, so an array already on the current path is refused, as is any
  // array past the depth limit. The scope lasts until the return and covers everything
  // MakeFromArray builds.
  TvxRecursionGuard::Scope scope = guard.Enter(TvxRecursionKey::Identity(array));
  if (!scope) {
    NoteSkipped(array->GetDocument(), array,
                "colour space skipped: it refers to itself or nests too deeply");
    return nullptr;
  }
  return TvxColorSpaceFactory::Named(MakeFromArray(array, lookup, guard), resourceName);
}

void TvxPDColorSpace::GetDefaultRanges(TvxDecodeValues& low, TvxDecodeValues& range,
                                       double maxSample) const {
  // Entries past the component count, or past kMaxColorComponents, are left as they were.
  const int count = std::min(GetComponentCount(), kMaxColorComponents);
  for (int i = 0; i < count; ++i) {
    low[i] = 0.0;
    range[i] = 1.0;
  }
}

TvxColorSpaceRef DeviceGraySpace() {
  // Made on the first call and shared by every caller. The local static is initialised once, even
  // with concurrent first calls.
  static const TvxColorSpaceRef space = std::make_shared<TvxPDDeviceGrayColorSpace>();
  return space;
}
TvxColorSpaceRef DeviceRGBSpace() {
  static const TvxColorSpaceRef space = std::make_shared<TvxPDDeviceRGBColorSpace>();
  return space;
}
TvxColorSpaceRef DeviceCMYKSpace() {
  static const TvxColorSpaceRef space = std::make_shared<TvxPDDeviceCMYKColorSpace>();
  return space;
}

}  // namespace vx
