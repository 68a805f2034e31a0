#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/graphics/fonts.h"

namespace vx {

// The font substitution list: installed font families by their names without blanks, compared
// without regard to case as the platform's name lists compare.
class TvxFontNameMap {
 public:
  // The installed families, plus the Windows core family names (Arial, Times New Roman, Courier
  // New, Symbol) wherever fontconfig resolves them to an installed family of their own metrics
  // rather than to its general fallback: documents name those families far more than any other.
  static TvxFontNameMap CreateInstalled();

  void Add(const std::string& family);
  // The family listed under `name`; empty when none is.
  std::string Value(std::string_view name) const;
  size_t Count() const { return values_.size(); }

 private:
  std::unordered_map<std::string, std::string> values_;
};

// A font name as the substitution list spells it: blanks, commas, plus and minus signs taken
// out, the first "PS" and "MT" dropped, and the first "Bold" and "Italic" dropped, setting
// `bold` and `italic` (left alone otherwise).
std::string CleanFontName(std::string_view name, bool& bold, bool& italic);

// The installed family and style that draw a font the document does not embed, by `name` (its
// mapped or base font name). The name itself is looked up first (a hit draws regular); then its
// cleaned form, whose style follows the name and the font's own bold and italic flags. With
// neither, "Arial Unicode MS", which fontconfig resolves to the installed family that covers
// the most.
struct TvxInstalledFontChoice {
  std::string family;
  gfx::FontStyle style = gfx::kFontRegular;
};
TvxInstalledFontChoice ChooseInstalledFont(const TvxFontNameMap& map, std::string_view name,
                                           bool fontBold, bool fontItalic);

inline constexpr const char* kFallbackFontFamily = "Arial Unicode MS";

}  // namespace vx
