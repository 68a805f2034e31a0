#include "engine/devices/installed_fonts.h"

#include <algorithm>
#include <cctype>

namespace vx {

namespace {

std::string Key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name)
    if (c != ' ') key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return key;
}

void EraseFirst(std::string& s, std::string_view what) {
  if (auto at = s.find(what); at != std::string::npos) s.erase(at, what.size());
}

// Erases the first occurrence of `word` in any case; true when `word` occurs as written.
bool TakeWord(std::string& s, std::string_view word) {
  if (s.find(word) == std::string::npos) return false;
  auto it = std::search(s.begin(), s.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
  s.erase(it, it + static_cast<std::ptrdiff_t>(word.size()));
  return true;
}

}  // namespace

TvxFontNameMap TvxFontNameMap::CreateInstalled() {
  TvxFontNameMap map;
  for (const auto& family : gfx::InstalledFontFamilies()) map.Add(family);
  const std::string fallback = gfx::FontFamily(kFallbackFontFamily).ResolvedName();
  for (const char* core : {"Arial", "Times New Roman", "Courier New", "Symbol"}) {
    if (!map.Value(core).empty()) continue;
    const std::string resolved = gfx::FontFamily(core).ResolvedName();
    if (!resolved.empty() && resolved != fallback) map.Add(core);
  }
  return map;
}

void TvxFontNameMap::Add(const std::string& family) {
  values_.emplace(Key(family), family);
}

std::string TvxFontNameMap::Value(std::string_view name) const {
  if (name.empty()) return {};
  auto it = values_.find(Key(name));
  return it == values_.end() ? std::string() : it->second;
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
  choice.family = map.Value(name);
  if (choice.family.empty()) {
    bool bold = false, italic = false;
    choice.family = map.Value(CleanFontName(name, bold, italic));
    bold = bold || fontBold;
    italic = italic || fontItalic;
    choice.style = bold ? (italic ? gfx::kFontBoldItalic : gfx::kFontBold)
                        : (italic ? gfx::kFontItalic : gfx::kFontRegular);
  }
  if (choice.family.empty()) choice.family = kFallbackFontFamily;
  return choice;
}

}  // namespace vx
