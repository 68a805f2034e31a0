/*
 * Builds an indexed colour space: a base space plus a table of hival + 1 entries, each holding n
 * base components as bytes. The constructor reads the table from a stream or a string and converts
 * every entry to RGB once. Each lookup rounds a colour value to an entry, scales that entry's
 * bytes into the base's default ranges and passes them to the base. An early return in the
 * constructor leaves hival_ as initialised, and the Get methods fall back to black while it is
 * negative.
 */
#include <cmath>

#include "engine/base/utils.h"
#include "engine/model/typed_access.h"
#include "engine/render/color_conversions.h"

namespace vx {

TvxPDIndexedColorSpace::TvxPDIndexedColorSpace(TvxPDArray* array, const TvxColorSpaceLookup& lookup,
                                               TvxRecursionGuard& guard)
    : TvxPDColorSpace(array) {
  // The array must have exactly four items: the family name, the base, hival and the lookup data.
  if (array->GetCount() != 4) return;
  base_ = CreateColorSpace(array->GetItem(1), {}, lookup, guard);
  if (!base_) return;
  const TvxPDInteger* hival = AsInteger(array->GetItem(2));
  if (!hival || hival->GetValue() < 0 || hival->GetValue() > 255) return;
  hival_ = hival->GetValue();
  const size_t n = static_cast<size_t>(std::max(base_->GetComponentCount(), 0));
  // For example, hival 255 with an RGB base (n = 3) gives a table of 768 bytes.
  const size_t size = static_cast<size_t>(hival_ + 1) * n;
  // Full size and zero-filled: entries the data do not reach stay black-ish zeros rather than
  // being read past the end.
  table_.assign(size, '\0');

  lookupObject_ = array->GetItem(3);
  if (TvxPDStream* stream = AsStream(lookupObject_)) {
    stream->Reset();
    for (size_t i = 0; i < size; ++i) {
      const int c = stream->GetChar();
      // A stream shorter than the table stops here, and the remaining entries stay zero.
      if (c < 0) break;
      table_[i] = static_cast<char>(c);
    }
    stream->GetStream()->Close();
  } else if (const TvxPDString* text = AsString(lookupObject_)) {
    const std::string& stored = text->GetValue();
    if (!text->IsHex()) {
      // A literal string shorter than the table is ignored entirely, which leaves all zeros. A
      // longer string is cut to the table's size.
      if (stored.size() >= size) table_.assign(stored, 0, size);
    } else if (stored.size() >= 2 * size) {
      for (size_t i = 0; i < size; ++i) {
        uint8_t byte = 0;
        HexToByte(std::string_view(stored).substr(2 * i, 2), byte);  // a bad pair gives 0
        table_[i] = static_cast<char>(byte);
      }
    }
  }

  // Each entry converted once: images look colours up per pixel. A base that raises on some
  // entry (a tint function with no real result) is left to raise when that colour is drawn.
  rgb_.resize(static_cast<size_t>(hival_) + 1);
  try {
    TvxColorComponents components{};
    for (int i = 0; i <= hival_; ++i) {
      // The entry number is passed as a colour value, so EntryOf maps it back to exactly i.
      LookupComponents(DoubleToFixed(i), components);
      base_->GetRGB(components, rgb_[static_cast<size_t>(i)]);
    }
  } catch (const EScrivlet&) {
    // An empty rgb_ makes GetRGB convert through the base on every call.
    rgb_.clear();
  }
}

int TvxPDIndexedColorSpace::EntryOf(int32_t color) const {
  // Rounds to the nearest entry and clamps it to 0..hival_. For example, 2.6 gives trunc(3.1) = 3,
  // and -0.7 gives trunc(-0.2), which becomes 0.
  const double i = std::trunc(FixedToDouble(color) + 0.5);
  return i <= 0 ? 0 : i >= hival_ ? hival_ : static_cast<int>(i);
}

void TvxPDIndexedColorSpace::LookupComponents(int32_t color, TvxColorComponents& base) const {
  const int n = base_ ? base_->GetComponentCount() : 0;
  if (hival_ < 0 || n <= 0) return;
  TvxDecodeValues low{}, range{};
  // Each byte 0..255 is mapped linearly into the base's range. For example, byte 128 in a
  // -100..100 range gives -100 + 128 / 255 * 200, about 0.39.
  base_->GetDefaultRanges(low, range, hival_);
  const size_t at = static_cast<size_t>(EntryOf(color)) * static_cast<size_t>(n);
  // At most kMaxColorComponents components are filled, even if the base reports more.
  for (int j = 0; j < n && j < kMaxColorComponents; ++j) {
    const auto byte = static_cast<uint8_t>(table_[at + static_cast<size_t>(j)]);
    base[j] = DoubleToFixed(low[j] + byte / 255.0 * range[j]);
  }
}

void TvxPDIndexedColorSpace::GetDefaultColor(TvxColorComponents& color) const {
  color[0] = 0;
}

void TvxPDIndexedColorSpace::GetDefaultRanges(TvxDecodeValues& low, TvxDecodeValues& range,
                                              double maxSample) const {
  low[0] = 0;
  // The single component is the index itself, spanning 0 to maxSample.
  range[0] = maxSample;
}

void TvxPDIndexedColorSpace::GetGray(const TvxColorComponents& color, int32_t& gray) const {
  if (hival_ < 0) return BlackGray(gray);
  TvxColorComponents components{};
  LookupComponents(color[0], components);
  base_->GetGray(components, gray);
}

void TvxPDIndexedColorSpace::GetRGB(const TvxColorComponents& color, TvxRGB& rgb) const {
  if (hival_ < 0) return BlackRGB(rgb);
  if (!rgb_.empty()) {
    rgb = rgb_[static_cast<size_t>(EntryOf(color[0]))];
    return;
  }
  TvxColorComponents components{};
  LookupComponents(color[0], components);
  base_->GetRGB(components, rgb);
}

void TvxPDIndexedColorSpace::GetCMYK(const TvxColorComponents& color, TvxCMYK& cmyk) const {
  if (hival_ < 0) return BlackCMYK(cmyk);
  TvxColorComponents components{};
  LookupComponents(color[0], components);
  base_->GetCMYK(components, cmyk);
}

TvxColorSpaceRef TvxPDIndexedColorSpace::Copy() const {
  return std::make_shared<TvxPDIndexedColorSpace>(*this);
}

}  // namespace vx
