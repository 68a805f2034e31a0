#include "engine/devices/installed_fonts.h"

#include <algorithm>

#include "engine/base/utils.h"

namespace vx {

namespace {

std::string WithoutBlanks(std::string_view name) {
  std::string key(name);
  key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
  return key;
}

std::string Find(const TvxFontNameMap& map, std::string_view name) {
  if (auto it = map.find(std::string(name)); it != map.end()) return it->second;
  for (const auto& [key, family] : map)
    if (EqualsIgnoringCase(key, name)) return family;
  return {};
}

std::string Lookup(const TvxFontNameMap& map, std::string_view name) {
  if (name.empty()) return {};
  std::string family = Find(map, name);
  return family.empty() ? Find(CoreFamilyAliases(), name) : family;
}

void EraseFirst(std::string& s, std::string_view what) {
  if (auto at = s.find(what); at != std::string::npos) s.erase(at, what.size());
}

// Erases the first occurrence of `word` in any case; true when `word` occurs as written.
bool TakeWord(std::string& s, std::string_view word) {
  if (s.find(word) == std::string::npos) return false;
  s.erase(FindIgnoringCase(s, word), word.size());
  return true;
}

}  // namespace

const TvxFontNameMap& InstalledFontNameMap() {
  static const TvxFontNameMap map = [] {
    TvxFontNameMap m;
    for (const auto& family : gfx::InstalledFontFamilies())
      m.emplace(WithoutBlanks(family), family);
    return m;
  }();
  return map;
}

const TvxFontNameMap& CoreFamilyAliases() {
  static const TvxFontNameMap map = [] {
    TvxFontNameMap m;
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

std::string CleanFontName(std::string_view name, bool& bold, bool& italic) {
  std::string s;
  s.reserve(name.size());
  for (char c : name)
    if (c != ' ' && c != ',' && c != '+' && c != '-') s.push_back(c);
  EraseFirst(s, "PS");
  EraseFirst(s, "MT");
  if (TakeWord(s, "Bold")) bold = true;
  if (TakeWord(s, "Italic")) italic = true;
  return s;
}

TvxInstalledFontChoice ChooseInstalledFont(const TvxFontNameMap& map, std::string_view name,
                                           bool fontBold, bool fontItalic) {
  TvxInstalledFontChoice choice;
  choice.family = Lookup(map, name);
  if (choice.family.empty()) {
    bool bold = false, italic = false;
    choice.family = Lookup(map, CleanFontName(name, bold, italic));
    bold = bold || fontBold;
    italic = italic || fontItalic;
    choice.style = bold ? (italic ? gfx::kFontBoldItalic : gfx::kFontBold)
                        : (italic ? gfx::kFontItalic : gfx::kFontRegular);
  }
  if (choice.family.empty()) choice.family = kFallbackFontFamily;
  return choice;
}

}  // namespace vx
