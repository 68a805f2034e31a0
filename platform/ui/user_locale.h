#pragma once

#include <string>
#include <string_view>

namespace rastrix::ui {

// Language identifiers in the form the program's language table uses: a primary language
// number (English 9, French 12, ...) in the low ten bits and a sub-language (the region) above.
constexpr int kPrimaryLanguageMask = 0x3FF;
constexpr int kLanguageNeutral = 0;
constexpr int kLanguageEnglish = 9;
constexpr int kLanguageFrench = 12;

// The locale name that governs the user's messages: the first non-empty one of LC_ALL,
// LC_MESSAGES and LANG, as the C library picks it; "C" when none is set.
std::string UserLocaleName();

// The language identifier of a POSIX locale name such as "fr_CA.UTF-8" (0x0C0C) or "de_DE"
// (0x0407). An unknown language, "C" and "POSIX" give kLanguageNeutral.
int LanguageIdFromLocaleName(std::string_view name);

// The user's default language identifier, from the environment.
int UserDefaultLanguageId();

}  // namespace rastrix::ui
