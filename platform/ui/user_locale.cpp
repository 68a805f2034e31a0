/*
 * Turns the user's locale environment into a numeric language identifier: the environment yields a
 * POSIX locale name, which is split into language and territory, looked up in a table of primary
 * language numbers and, for French and English, in a table of regions, and then packed with the
 * region's number shifted above the low ten bits.
 */
#include "platform/ui/user_locale.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace rastrix::ui {
namespace {

// The sub-language for a known language whose territory is absent or not in kRegions; "de_DE" thus
// gets 1, giving 0x0407.
constexpr int kSubLanguageDefault = 1;

// Primary language numbers of the most common languages, by ISO 639-1 code.
constexpr std::array<std::pair<std::string_view, int>, 30> kPrimaryLanguages{{
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
    {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"tr", 0x1F}, {"uk", 0x22},
}};

// Regions with their own sub-language number, for the two languages the program speaks.
struct Region {
  int primary;
  std::string_view territory;
  int sub_language;
};
constexpr std::array<Region, 12> kRegions{{
    {kLanguageFrench, "FR", 1},
    {kLanguageFrench, "BE", 2},
    {kLanguageFrench, "CA", 3},
    {kLanguageFrench, "CH", 4},
    {kLanguageFrench, "LU", 5},
    {kLanguageFrench, "MC", 6},
    {kLanguageEnglish, "US", 1},
    {kLanguageEnglish, "GB", 2},
    {kLanguageEnglish, "AU", 3},
    {kLanguageEnglish, "CA", 4},
    {kLanguageEnglish, "NZ", 5},
    {kLanguageEnglish, "IE", 6},
}};

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// the C library does not accept.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

int LanguageIdFromLocaleName(std::string_view name) {
  // language[_territory][.codeset][@modifier]; "-" is accepted in place of "_".
  const size_t language_end = std::min(name.find_first_of("_-.@"), name.size());
  const std::string language = Lower(name.substr(0, language_end));
  std::string territory;
  if (language_end < name.size() && (name[language_end] == '_' || name[language_end] == '-')) {
    std::string_view rest = name.substr(language_end + 1);
    territory = Upper(rest.substr(0, std::min(rest.find_first_of(".@"), rest.size())));
  }

  int primary = kLanguageNeutral;
  // No break is needed: the codes are unique, so at most one entry matches; "nb" and "no" share
  // one number.
  for (const auto& [code, number] : kPrimaryLanguages) {
    if (code == language) primary = number;
  }
  if (primary == kLanguageNeutral) return kLanguageNeutral;

  int sub_language = kSubLanguageDefault;
  for (const Region& region : kRegions) {
    if (region.primary == primary && region.territory == territory) {
      sub_language = region.sub_language;
    }
  }
  return (sub_language << 10) | primary;
}

int UserDefaultLanguageId() {
  return LanguageIdFromLocaleName(UserLocaleName());
}

}  // namespace rastrix::ui
