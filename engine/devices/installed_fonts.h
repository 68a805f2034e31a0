#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/graphics/fonts.h"

namespace vx {

// The font substitution list: installed family names keyed by the name without blanks (the
// document's TvxPDDocument::GetFontNameMap). Looked up by exact key first, then without
// regard to case, as the platform's name lists compare.
using TvxFontNameMap = std::map<std::string, std::string>;

// The installed families as a substitution list, read once per process: for documents whose
// own list is empty (no installed-font provider was set).
const TvxFontNameMap& InstalledFontNameMap();

// The Windows core family names (Arial, Times New Roman, Courier New, Symbol), keyed like the
// substitution list, each naming the PostScript family it stands for (Helvetica, Times,
// Courier, Symbol) wherever fontconfig resolves that to an installed family of its own rather
// than to its general fallback. The standard 14 fonts reach the list under the core names, and
// this platform installs their metric-compatible clones under the PostScript ones. Read once
// per process.
const TvxFontNameMap& CoreFamilyAliases();

// The installed family and style that draw a font the document does not embed, by `name` (its
// mapped or base font name): the name itself first, then its cleaned form (CleanFontName,
// FamilyOnly); each lookup tries the list, then the core aliases. With neither, "Arial Unicode
// MS", which fontconfig resolves to the installed family that covers the most. The style is the
// one `name` or `baseFont` (the /BaseFont as written) spells ("Bold", "Italic"), with the
// font's own style (descriptor flags and weight) added when only the cleaned form is found or
// when neither name spells a style.
struct TvxInstalledFontChoice {
  std::string family;
  gfx::FontStyle style = gfx::kFontRegular;
};
TvxInstalledFontChoice ChooseInstalledFont(const TvxFontNameMap& map, std::string_view name,
                                           std::string_view baseFont, bool fontBold,
                                           bool fontItalic);

inline constexpr const char* kFallbackFontFamily = "Arial Unicode MS";

}  // namespace vx
