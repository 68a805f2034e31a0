/*
 * Picks an installed font family and style for a font the document does not embed, and builds the
 * two process-wide name lists that choice searches. Every lookup tries the given list and then the
 * core aliases, and within a list it tries the exact key before a case-blind scan.
 * ChooseInstalledFont gathers the style that either name spells, tries the raw name before its
 * cleaned family, and falls back to kFallbackFontFamily when both lookups miss.
 */
#include "engine/devices/installed_fonts.h"

#include <algorithm>

#include "engine/base/utils.h"
#include "engine/fonts/font_name.h"

namespace vx {

namespace {

// Only space characters are removed, so "Times New Roman" becomes "TimesNewRoman", while tabs and
// other blanks stay in the key.
std::string WithoutBlanks(std::string_view name) {
  std::string key(name);
  key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
  return key;
}

// The exact key is tried by a tree search first, then every entry by a case-blind compare; the
// empty string it returns on a miss is what callers read as not found.
std::string Find(const TvxFontNameMap& map, std::string_view name) {
  if (auto it = map.find(std::string(name)); it != map.end()) return it->second;
  for (const auto& [key, family] : map)
    if (EqualsIgnoringCase(key, name)) return family;
  return {};
}

// When the given list misses, the name is tried in the core aliases, so "Arial" can still map to
// "Helvetica" when the document's own list has no such entry.
std::string Lookup(const TvxFontNameMap& map, std::string_view name) {
  if (name.empty()) return {};
  std::string family = Find(map, name);
  return family.empty() ? Find(CoreFamilyAliases(), name) : family;
}

}  // namespace

const TvxFontNameMap& InstalledFontNameMap() {
  static const TvxFontNameMap map = [] {
    TvxFontNameMap m;
    // emplace keeps the first family when two installed names differ only in spaces, so later
    // duplicates are dropped.
    for (const auto& family : gfx::InstalledFontFamilies())
      m.emplace(WithoutBlanks(family), family);
    return m;
  }();
  return map;
}

const TvxFontNameMap& CoreFamilyAliases() {
  static const TvxFontNameMap map = [] {
    TvxFontNameMap m;
    // A PostScript name that resolves to this same family is treated as not installed and gets no
    // alias.
    const std::string fallback = gfx::FontFamily(kFallbackFontFamily).ResolvedName();
    const std::pair<const char*, const char*> cores[] = {{"Arial", "Helvetica"},
                                                         {"Times New Roman", "Times"},
                                                         {"Courier New", "Courier"},
                                                         {"Symbol", "Symbol"}};
    for (auto [core, ps] : cores) {
      const std::string resolved = gfx::FontFamily(ps).ResolvedName();
      if (!resolved.empty() && resolved != fallback) m.emplace(WithoutBlanks(core), ps);
    }
    return m;
  }();
  return map;
}

TvxInstalledFontChoice ChooseInstalledFont(const TvxFontNameMap& map, std::string_view name,
                                           std::string_view baseFont, bool fontBold,
                                           bool fontItalic) {
  TvxInstalledFontChoice choice;
  // The style either name spells ("Arial,Italic") holds whichever lookup finds the family.
  bool bold = false, italic = false;
  // bold and italic collect what either name spells: the second call only adds to them, and its
  // cleaned result is not used.
  const std::string family = CleanFontName(name, TvxFontNameCleaning::FamilyOnly, bold, italic);
  CleanFontName(baseFont, TvxFontNameCleaning::FamilyOnly, bold, italic);
  const bool spelled = bold || italic;
  choice.family = Lookup(map, name);
  const bool foundAsSpelled = !choice.family.empty();
  if (!foundAsSpelled) choice.family = Lookup(map, family);
  // For example, "Arial,Bold" found as written stays bold only, even with fontItalic set; found
  // only as "Arial", it also takes the font's own flags.
  if (!foundAsSpelled || !spelled) {
    bold = bold || fontBold;
    italic = italic || fontItalic;
  }
  choice.style = bold ? (italic ? gfx::kFontBoldItalic : gfx::kFontBold)
                      : (italic ? gfx::kFontItalic : gfx::kFontRegular);
  if (choice.family.empty()) choice.family = kFallbackFontFamily;
  return choice;
}

}  // namespace vx
