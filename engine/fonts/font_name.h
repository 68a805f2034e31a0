#pragma once

#include <string>
#include <string_view>

namespace vx {

// What a font name's clean-up leaves in place. Both forms take out every "," and "+" and the
// first "PS" and "MT" (case-sensitive), and report whether "Bold" and "Italic" occur
// (case-sensitive) after that.
enum class TvxFontNameCleaning {
  // Keeps blanks, "-" and the style words: the result is compared with the standard 14
  // names ("Times-Bold"), which hold them.
  KeepStyle,
  // Also takes out blanks and "-" and the first "Bold" and "Italic" (in any case): the result
  // is a family name as the installed-font list keys it ("TimesNewRoman").
  FamilyOnly,
};

// `name` cleaned as `how` says; `bold` and `italic` are set when the name says so (and left
// alone otherwise).
std::string CleanFontName(std::string_view name, TvxFontNameCleaning how, bool& bold, bool& italic);

}  // namespace vx
