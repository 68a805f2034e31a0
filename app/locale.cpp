/*
 * Holds the program's text record, the list of registered languages and the selected index, and
 * switches the language. SelectLocale runs the chosen language's fill procedure, sets the
 * application title, installs Qt's translations and re-texts the open windows. kLocaleFields pairs
 * each field's name with its member pointer. With an empty registry, SelectLocale(-1) resolves to
 * index 0, fails the range check and returns without changing anything.
 */
#include "app/locale.h"

#include <QWidget>

#include "app/form_local.h"
#include "platform/ui/application.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/user_locale.h"

namespace rastrix {

// #field turns the member name into text, so each name matches its member exactly:
// RASTRIX_LOCALE_FIELD(Quality) gives {"Quality", &Tlocalestrings::Quality}.
#define RASTRIX_LOCALE_FIELD(field) \
  LocaleField {                     \
#field, &Tlocalestrings::field  \
  }
// Listing more than 40 entries fails to compile, while listing fewer leaves trailing entries with
// an empty name and a null member pointer. The static_assert in locale.h checks only the struct's
// size.
const std::array<LocaleField, 40> kLocaleFields{{
    RASTRIX_LOCALE_FIELD(PasswordCaption),
    RASTRIX_LOCALE_FIELD(PasswordPrompt),
    RASTRIX_LOCALE_FIELD(MinimizeNotice),
    RASTRIX_LOCALE_FIELD(MinAboveMax),
    RASTRIX_LOCALE_FIELD(CorrectPageRange),
    RASTRIX_LOCALE_FIELD(SelectListItem),
    RASTRIX_LOCALE_FIELD(ConvertPdfTo),
    RASTRIX_LOCALE_FIELD(ConvertTo),
    RASTRIX_LOCALE_FIELD(Quality),
    RASTRIX_LOCALE_FIELD(Output),
    RASTRIX_LOCALE_FIELD(ChangePagesRange),
    RASTRIX_LOCALE_FIELD(PageTo),
    RASTRIX_LOCALE_FIELD(Validate),
    RASTRIX_LOCALE_FIELD(ColumnFile),
    RASTRIX_LOCALE_FIELD(ColumnPagesRange),
    RASTRIX_LOCALE_FIELD(QualityLow),
    RASTRIX_LOCALE_FIELD(QualityMedium),
    RASTRIX_LOCALE_FIELD(QualityHigh),
    RASTRIX_LOCALE_FIELD(ExitCaption),
    RASTRIX_LOCALE_FIELD(ConvertNow),
    RASTRIX_LOCALE_FIELD(CancelCaption),
    RASTRIX_LOCALE_FIELD(SameAsSource),
    RASTRIX_LOCALE_FIELD(RemoveAll),
    RASTRIX_LOCALE_FIELD(RemoveSelected),
    RASTRIX_LOCALE_FIELD(AddFolder),
    RASTRIX_LOCALE_FIELD(AddFiles),
    RASTRIX_LOCALE_FIELD(ExportOptions),
    RASTRIX_LOCALE_FIELD(SelectConversionType),
    RASTRIX_LOCALE_FIELD(UnknownFormat),
    RASTRIX_LOCALE_FIELD(SelectFolderCaption),
    RASTRIX_LOCALE_FIELD(StatusConverting),
    RASTRIX_LOCALE_FIELD(StatusCompleted),
    RASTRIX_LOCALE_FIELD(OpenFolderQuestion),
    RASTRIX_LOCALE_FIELD(OpenPdfQuestion),
    RASTRIX_LOCALE_FIELD(ConvertDone),
    RASTRIX_LOCALE_FIELD(AddFilesFirst),
    RASTRIX_LOCALE_FIELD(AppTitle),
    RASTRIX_LOCALE_FIELD(CombineFiles),
    RASTRIX_LOCALE_FIELD(ColumnPath),
    RASTRIX_LOCALE_FIELD(AutoSelection),
}};
#undef RASTRIX_LOCALE_FIELD

Tlocalestrings LocaleStrings;
std::vector<TLocale> Locales;
int CurrentLocale = -1;

void InitializeLocaleRegistry() {
  Locales.clear();
  CurrentLocale = -1;
  // Assigning a default record empties all 40 texts at once.
  LocaleStrings = Tlocalestrings{};
}

void FinalizeLocaleRegistry() {
  Locales.clear();
  // shrink_to_fit asks the vector to release its storage, which clear alone keeps.
  Locales.shrink_to_fit();
  CurrentLocale = -1;
  LocaleStrings = Tlocalestrings{};
}

void RegisterLocale(const QString& name, void (*fill_proc)(), int lang_id) {
  // Nothing checks for duplicates, so a language registered twice appears twice and
  // LocaleIndexForLanguage finds the first copy.
  Locales.push_back(TLocale{name, fill_proc, lang_id});
}

// The language code under which Qt's own translations are installed.
static QString QtLanguageCode(int lang_id) {
  constexpr int kFrench = 12;
  // Every number other than 12 maps to "en", so any further language gets English Qt translations.
  return lang_id == kFrench ? QStringLiteral("fr") : QStringLiteral("en");
}

int LocaleIndexForLanguage(int language_id) {
  // Masking keeps only the primary language, so every French variant matches French. An id that
  // matches no language falls back to 0, the first language registered.
  const int primary = language_id & ui::kPrimaryLanguageMask;
  for (size_t i = 0; i < Locales.size(); ++i) {
    if (Locales[i].LangId == primary) return static_cast<int>(i);
  }
  return 0;
}

void SelectLocale(int index) {
  if (index == -1) index = LocaleIndexForLanguage(ui::UserDefaultLanguageId());
  // An out-of-range index leaves CurrentLocale, the texts, the title and the windows as they were.
  if (index < 0 || index >= static_cast<int>(Locales.size())) return;

  CurrentLocale = index;
  // A null FillProc leaves the previous texts in place, while the title and Qt's translations
  // still switch.
  if (Locales[index].FillProc != nullptr) Locales[index].FillProc();
  // The title is set after the fill so that it takes the new language's AppTitle.
  ui::SetApplicationTitle(LocaleStrings.AppTitle);
  // Qt's dialogs and standard buttons in the same language, as on a desktop of that language.
  ui::UseQtTranslations(QtLanguageCode(Locales[index].LangId));

  // The main window takes the new texts at once, visible or not; every other window of the
  // program now when it is shown, else at its next show.
  QWidget* main_window = ui::MainWindow();
  // dynamic_cast yields null both for a window that is not a TFormlocal and for a null main
  // window; either way that window is skipped.
  if (auto* form = dynamic_cast<TFormlocal*>(main_window)) form->Localize();
  for (QWidget* window : ui::OpenWindows()) {
    // The main window is skipped because it was already localized above.
    if (window == main_window) continue;
    if (auto* form = dynamic_cast<TFormlocal*>(window)) form->Relocalize();
  }
}

}  // namespace rastrix
