#pragma once

#include <QString>
#include <array>
#include <string_view>
#include <vector>

namespace rastrix {

// Every text the program sets at run time, in the selected language. Texts that break lines
// hold "\r\n"; rastrix::ui::DisplayText turns them into Qt's line breaks for display.
struct Tlocalestrings {
  QString PasswordCaption;
  QString PasswordPrompt;
  QString MinimizeNotice;
  QString MinAboveMax;
  QString CorrectPageRange;
  QString SelectListItem;
  QString ConvertPdfTo;
  QString ConvertTo;
  QString Quality;
  QString Output;
  QString ChangePagesRange;
  QString PageTo;
  QString Validate;
  QString ColumnFile;
  QString ColumnPagesRange;
  QString QualityLow;
  QString QualityMedium;
  QString QualityHigh;
  QString ExitCaption;
  QString ConvertNow;
  QString CancelCaption;
  QString SameAsSource;
  QString RemoveAll;
  QString RemoveSelected;
  QString AddFolder;
  QString AddFiles;
  QString ExportOptions;
  QString SelectConversionType;
  QString UnknownFormat;
  QString SelectFolderCaption;
  QString StatusConverting;
  QString StatusCompleted;
  QString OpenFolderQuestion;
  QString OpenPdfQuestion;
  QString ConvertDone;
  QString AddFilesFirst;
  QString AppTitle;
  QString CombineFiles;
  QString ColumnPath;
  QString AutoSelection;
};

// The fields of Tlocalestrings in their order, with their names, for code that walks them all.
struct LocaleField {
  std::string_view name;
  QString Tlocalestrings::*member;
};
extern const std::array<LocaleField, 40> kLocaleFields;
static_assert(sizeof(Tlocalestrings) == 40 * sizeof(QString), "kLocaleFields lists every field");

// The one text record of the program: empty texts until a language is selected.
extern Tlocalestrings LocaleStrings;

// One language the program speaks: its name, the procedure that fills LocaleStrings with its
// texts, and its primary language number (English 9, French 12).
struct TLocale {
  QString Name;
  void (*FillProc)() = nullptr;
  int LangId = 0;
};

// The registered languages, English first; and the index of the selected one (-1: none yet).
extern std::vector<TLocale> Locales;
extern int CurrentLocale;

// Start-up and shut-down of the language registry: an empty registry, nothing selected, empty
// texts. The language units register after InitializeLocaleRegistry.
void InitializeLocaleRegistry();
void FinalizeLocaleRegistry();

void RegisterLocale(const QString& name, void (*fill_proc)(), int lang_id);

// The index of the registered language whose number equals the primary language of
// `language_id` (its low ten bits); 0 when none does.
int LocaleIndexForLanguage(int language_id);

// Selects a language and re-texts the open windows. -1 picks the user's default language:
// French for any French locale, English for every other one. An index outside the registry
// does nothing.
void SelectLocale(int index);

}  // namespace rastrix
