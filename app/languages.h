#pragma once

namespace rastrix {

// The fill procedures of the two languages: each assigns every field of LocaleStrings.
void LoadEnglishStrings();
void LoadFrenchStrings();

// Append English ("English", 9) and French ("Français", 12) to the language registry; the
// program registers English first, so that it is index 0, the language of every non-French user.
void RegisterEnglish();
void RegisterFrench();

}  // namespace rastrix
