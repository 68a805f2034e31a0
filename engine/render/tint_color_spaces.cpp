// Separation and DeviceN: colours given as tints, turned into an alternate space's colour by
// a tint transform function.
#include "engine/model/typed_access.h"
#include "engine/render/color_conversions.h"
#include "engine/render/color_memo.h"

namespace vx {

namespace {

// The alternate's components for `input` through `fn`: the first `count` outputs, and zero
// wherever the function wrote nothing.
void RunTint(const TvxPDFunction& fn, const TvxFunctionValues& input, int count,
             TvxColorComponents& alt) {
  // The buffer starts zeroed, so any output the function leaves untouched is read as 0.0 when it
  // is copied out.
  TvxFunctionValues output{};
  fn.Transform(input, output);
  alt.fill(0);
  // The second bound guards the buffer even if a caller passes a larger count. For example, a CMYK
  // alternate with count 4 takes output[0] to output[3], and alt[4] onward stays 0.
  for (int j = 0; j < count && j < kMaxColorComponents; ++j) alt[j] = DoubleToFixed(output[j]);
}

// The shared_ptr takes the function that CreateFunction returns, so copies of a space share one
// transform. A null result gives an empty pointer, which the spaces treat as having no tint
// transform.
std::shared_ptr<const TvxPDFunction> MakeTint(TvxPDBaseObject* obj) {
  return std::shared_ptr<const TvxPDFunction>(TvxPDFunction::CreateFunction(obj));
}

// Slots of the memo caches: an 8-bit Separation image has at most 256 tints, which then
// rarely share a pair of slots; DeviceN keys are larger and more varied, and fewer slots
// keep a space of many colorants small.
constexpr int kSeparationMemoBits = 12;
// Four colorants or fewer get 10 bits and more get 8. For example, n = 6 gives 8.
int DeviceNMemoBits(int n) {
  return n <= 4 ? 10 : 8;
}

}  // namespace

// Separation.

struct TvxPDSeparationColorSpace::Memo {
  // Both memos are keyed by the single tint component. alt holds the alternate's components and
  // rgb holds three values.
  explicit Memo(int altCount) : alt(1, altCount, kSeparationMemoBits) {}
  TvxColorMemo alt;
  TvxFixedColorMemo<1, 3, kSeparationMemoBits> rgb;
};

// Expects exactly four items: the family, the colorant name, the alternate and the tint transform.
// Each failed step returns early, so tint_ is only built once alternate_ exists.
TvxPDSeparationColorSpace::TvxPDSeparationColorSpace(TvxPDArray* array,
                                                     const TvxColorSpaceLookup& lookup,
                                                     TvxRecursionGuard& guard)
    : TvxPDColorSpace(array) {
  const TvxPDName* colorant = array->GetCount() == 4 ? AsName(array->GetItem(1)) : nullptr;
  if (!colorant) return;
  colorant_ = colorant->GetValue();
  alternate_ = CreateColorSpace(array->GetItem(2), {}, lookup, guard);
  if (!alternate_) return;
  // tint_ may stay empty here. The conversions then use the alternate's default colour or zeros
  // instead of running a function.
  tint_ = MakeTint(array->GetItem(3));
}

// The alternate and the tint function are shared. memo_ is not copied, so the copy rebuilds its
// caches on first use.
TvxPDSeparationColorSpace::TvxPDSeparationColorSpace(const TvxPDSeparationColorSpace& o)
    : TvxPDColorSpace(o), colorant_(o.colorant_), alternate_(o.alternate_), tint_(o.tint_) {}

TvxPDSeparationColorSpace::~TvxPDSeparationColorSpace() = default;

// The memo is created lazily from the alternate's component count, so it needs alternate_ to be
// set. Every caller reaches it only after alternate_ or tint_ has been checked.
TvxPDSeparationColorSpace::Memo& TvxPDSeparationColorSpace::GetMemo() const {
  if (!memo_) memo_ = std::make_unique<Memo>(alternate_->GetComponentCount());
  return *memo_;
}

// A process colorant with no tint transform over a DeviceCMYK alternate takes CMYK's default.
// Every other case starts at full tint, kFixedOne.
void TvxPDSeparationColorSpace::GetDefaultColor(TvxColorComponents& color) const {
  const bool processColorant = colorant_ == "Black" || colorant_ == "Cyan" ||
                               colorant_ == "Magenta" || colorant_ == "Yellow";
  if (!tint_ && processColorant && alternate_ &&
      alternate_->GetKind() == TvxColorSpaceKind::DeviceCMYK) {
    alternate_->GetDefaultColor(color);
    return;
  }
  color[0] = kFixedOne;
}

void TvxPDSeparationColorSpace::TintToAlternate(int32_t tint, TvxColorComponents& alt) const {
  if (!tint_) {
    alt.fill(0);
    return;
  }
  // Reaching the memo here is valid because tint_ is only set when alternate_ exists. The key is
  // the tint's fixed-point value.
  if (const int32_t* hit = GetMemo().alt.Find(&tint)) {
    alt.fill(0);
    std::copy_n(hit, std::min(alternate_->GetComponentCount(), kMaxColorComponents), alt.begin());
    return;
  }
  TvxFunctionValues input{};
  // The function takes the tint as a double.
  input[0] = FixedToDouble(tint);
  const int count = std::min(alternate_->GetComponentCount(), kMaxColorComponents);
  RunTint(*tint_, input, count, alt);
  GetMemo().alt.Store(&tint, alt.data(), count);
}

// Order of checks: no alternate gives black, no tint function gives the alternate's default, then
// the RGB memo, then the full path through the tint and the alternate.
void TvxPDSeparationColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  if (!alternate_) return BlackRGB(rgb);
  TvxColorComponents alt;  // filled below, only when the memo misses
  if (!tint_) {
    alt.fill(0);
    // Without a tint transform the colour is the alternate's initial one; a black colorant
    // over CMYK still shows its tint.
    alternate_->GetDefaultColor(alt);
    if (colorant_ == "Black") alt[3] = color[0];
    alternate_->GetRGB(alt, rgb);
    return;
  }
  // A hit skips both the tint function and the alternate's own conversion.
  if (const int32_t* hit = GetMemo().rgb.Find(&color[0])) {
    rgb = {hit[0], hit[1], hit[2]};
    return;
  }
  // On a miss, the alternate step may still come from the alt memo.
  TintToAlternate(color[0], alt);
  alternate_->GetRGB(alt, rgb);
  GetMemo().rgb.Store(&color[0], rgb.data());
}

void TvxPDSeparationColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  if (!alternate_) return BlackGray(gray);
  TvxColorComponents alt{};
  // Only the alternate step is memoised on this path. The gray result is recomputed on every call.
  TintToAlternate(color[0], alt);
  alternate_->GetGray(alt, gray);
}

void TvxPDSeparationColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  if (!alternate_) return BlackCMYK(cmyk);
  TvxColorComponents alt{};
  TintToAlternate(color[0], alt);
  alternate_->GetCMYK(alt, cmyk);
}

TvxColorSpaceRef TvxPDSeparationColorSpace::Copy() const {
  return std::make_shared<TvxPDSeparationColorSpace>(*this);
}

// DeviceN.

struct TvxPDDeviceNColorSpace::Memo {
  // Both memos use all n components as their key, with fewer slots when n exceeds 4.
  Memo(int n, int altCount) : alt(n, altCount, DeviceNMemoBits(n)), rgb(n, 3, DeviceNMemoBits(n)) {}
  TvxColorMemo alt;
  TvxColorMemo rgb;
};

// Accepts four or five items. alternate_ is assigned last, only after both the alternate and the
// tint function exist, so a set alternate_ implies a usable tint_. Any earlier return leaves
// alternate_ empty, and the conversions then give black.
TvxPDDeviceNColorSpace::TvxPDDeviceNColorSpace(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                                               TvxRecursionGuard& guard)
    : TvxPDColorSpace(array) {
  if (array->GetCount() != 4 && array->GetCount() != 5) return;
  const TvxPDArray* names = AsArray(array->GetItem(1));
  if (!names) return;
  // Names beyond kMaxColorComponents are ignored.
  n_ = std::min(names->GetCount(), kMaxColorComponents);
  for (int i = 0; i < n_; ++i) {
    const TvxPDName* name = AsName(names->GetItem(i));
    if (!name) return;
    colorants_.push_back(name->GetValue());
  }
  TvxColorSpaceRef alternate = CreateColorSpace(array->GetItem(2), {}, lookup, guard);
  if (!alternate) return;
  tint_ = MakeTint(array->GetItem(3));
  if (!tint_) return;
  alternate_ = std::move(alternate);
}

TvxPDDeviceNColorSpace::TvxPDDeviceNColorSpace(const TvxPDDeviceNColorSpace& o)
    : TvxPDColorSpace(o),
      n_(o.n_),
      colorants_(o.colorants_),
      alternate_(o.alternate_),
      tint_(o.tint_) {}

TvxPDDeviceNColorSpace::~TvxPDDeviceNColorSpace() = default;

TvxPDDeviceNColorSpace::Memo& TvxPDDeviceNColorSpace::GetMemo() const {
  if (!memo_) memo_ = std::make_unique<Memo>(n_, alternate_->GetComponentCount());
  return *memo_;
}

// Every colorant starts at full tint. Components past n_ are left as they were.
void TvxPDDeviceNColorSpace::GetDefaultColor(TvxColorComponents& color) const {
  std::fill_n(color.begin(), n_, kFixedOne);
}

bool TvxPDDeviceNColorSpace::TintToAlternate(const TvxColorComponents& color,
                                             TvxColorComponents& alt) const {
  // Returns false only when there is no alternate. Otherwise tint_ is known to be set by the
  // constructor's order.
  if (!alternate_) return false;
  const int count = std::min(alternate_->GetComponentCount(), kMaxColorComponents);
  if (const int32_t* hit = GetMemo().alt.Find(color.data())) {
    alt.fill(0);
    std::copy_n(hit, count, alt.begin());
    return true;
  }
  TvxFunctionValues input{};
  // Inputs past n_ stay 0.0.
  for (int i = 0; i < n_; ++i) input[i] = FixedToDouble(color[i]);
  RunTint(*tint_, input, count, alt);
  GetMemo().alt.Store(color.data(), alt.data(), count);
  return true;
}

void TvxPDDeviceNColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  if (!alternate_) return BlackRGB(rgb);
  if (const int32_t* hit = GetMemo().rgb.Find(color.data())) {
    rgb = {hit[0], hit[1], hit[2]};
    return;
  }
  TvxColorComponents alt{};
  // The result is ignored because alternate_ was checked above.
  TintToAlternate(color, alt);
  alternate_->GetRGB(alt, rgb);
  GetMemo().rgb.Store(color.data(), rgb.data(), 3);
}

void TvxPDDeviceNColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  TvxColorComponents alt{};
  // A false result means the space failed to build, and the colour falls back to black.
  if (!TintToAlternate(color, alt)) return BlackGray(gray);
  alternate_->GetGray(alt, gray);
}

void TvxPDDeviceNColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  TvxColorComponents alt{};
  if (!TintToAlternate(color, alt)) return BlackCMYK(cmyk);
  alternate_->GetCMYK(alt, cmyk);
}

TvxColorSpaceRef TvxPDDeviceNColorSpace::Copy() const {
  return std::make_shared<TvxPDDeviceNColorSpace>(*this);
}

// Pattern.

TvxPDPatternColorSpace::TvxPDPatternColorSpace(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                                               TvxRecursionGuard& guard)
    : TvxPDColorSpace(array) {
  // The underlying space is built only for the [/Pattern base] form.
  if (array->GetCount() >= 2) under_ = CreateColorSpace(array->GetItem(1), {}, lookup, guard);
}

// Pattern colours are not converted, so gray, RGB and CMYK all give black whatever the components
// are.
void TvxPDPatternColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  BlackGray(gray);
}
void TvxPDPatternColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  BlackRGB(rgb);
}
void TvxPDPatternColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  BlackCMYK(cmyk);
}

TvxColorSpaceRef TvxPDPatternColorSpace::Copy() const {
  return std::make_shared<TvxPDPatternColorSpace>(*this);
}

}  // namespace vx
