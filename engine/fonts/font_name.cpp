/*
 * Strips commas, plus signs and the first "PS" and "MT" from a font name and flags the Bold and
 * Italic style words; when only the family is wanted it also drops blanks, "-" and those words.
 */
#include "engine/fonts/font_name.h"

#include "engine/base/utils.h"

namespace vx {

namespace {

void EraseFirst(std::string& s, std::string_view part) {
  if (const size_t at = s.find(part); at != std::string::npos) s.erase(at, part.size());
}

}  // namespace

std::string CleanFontName(std::string_view name, TvxFontNameCleaning how, bool& bold,
                          bool& italic) {
  const bool family = how == TvxFontNameCleaning::FamilyOnly;
  std::string s;
  s.reserve(name.size());
  for (char c : name)
    if (c != ',' && c != '+' && !(family && (c == ' ' || c == '-'))) s.push_back(c);
  EraseFirst(s, "PS");
  EraseFirst(s, "MT");
  for (const std::string_view word : {std::string_view("Bold"), std::string_view("Italic")}) {
    if (s.find(word) == std::string::npos) continue;
    (word == "Bold" ? bold : italic) = true;
    // For "Arial,BoldMT" as FamilyOnly: "ArialBoldMT", then "ArialBold" after MT goes, then bold
    // is set and "Arial" is left.
    if (family) s.erase(FindIgnoringCase(s, word), word.size());
  }
  return s;
}

}  // namespace vx
