/*
 * Fills the shared text record with the English texts and registers English with that fill
 * procedure, so SelectLocale can run it whenever English is chosen. The procedure assigns all 40
 * fields in their declaration order, so switching from French replaces every text.
 */
#include "app/languages.h"
#include "app/locale.h"
#include "platform/ui/user_locale.h"

namespace rastrix {

// The English texts. Blanks at the ends of texts are part of them.
void LoadEnglishStrings() {
  // The record is written through a reference, not returned, because RegisterLocale stores a
  // procedure of type void(*)() that takes and returns nothing.
  Tlocalestrings& s = LocaleStrings;
  s.PasswordCaption = QStringLiteral("Enter the password:");
  // The trailing "\r\n" is part of the prompt; DisplayText turns it into a line break.
  s.PasswordPrompt = QStringLiteral("Enter the password of the PDF file: \r\n");
  s.MinimizeNotice =
      QStringLiteral("Application will be minimized in the taskbar during the conversion process");
  s.MinAboveMax = QStringLiteral("Minimum should be lower than Maximum !");
  // The text stops at "Maximum = " with no number after it; the text itself supplies no maximum.
  s.CorrectPageRange = QStringLiteral("Please correct Page Range : \r\nMinimum = 1 \r\nMaximum = ");
  s.SelectListItem = QStringLiteral("Please select first a list item ");
  s.ConvertPdfTo = QStringLiteral("Convert PDF to");
  s.ConvertTo = QStringLiteral("Convert to");
  s.Quality = QStringLiteral("Quality");
  s.Output = QStringLiteral("Output");
  s.ChangePagesRange = QStringLiteral("Change pages range");
  s.PageTo = QStringLiteral("to");
  s.Validate = QStringLiteral("validate");
  s.ColumnFile = QStringLiteral("File");
  s.ColumnPagesRange = QStringLiteral("Pages Range");
  s.QualityLow = QStringLiteral("Low");
  s.QualityMedium = QStringLiteral("Medium");
  s.QualityHigh = QStringLiteral("High");
  s.ExitCaption = QStringLiteral("Exit");
  s.ConvertNow = QStringLiteral("Convert Now");
  s.CancelCaption = QStringLiteral("Cancel");
  s.SameAsSource = QStringLiteral("Same as source");
  s.RemoveAll = QStringLiteral("Remove All");
  s.RemoveSelected = QStringLiteral("Remove Selected");
  s.AddFolder = QStringLiteral("Add Folder");
  s.AddFiles = QStringLiteral("Add Files");
  s.ExportOptions = QStringLiteral("Export options : ");
  s.SelectConversionType = QStringLiteral("Please select a conversion type :");
  s.UnknownFormat = QStringLiteral("Unknown format");
  s.SelectFolderCaption = QStringLiteral("Select a directory");
  s.StatusConverting = QStringLiteral("converting");
  s.StatusCompleted = QStringLiteral("completed");
  s.OpenFolderQuestion = QStringLiteral("Convert done. Do you want to open the folder ?");
  s.OpenPdfQuestion = QStringLiteral("Convert done. Do you want to open the output PDF ?");
  s.ConvertDone = QStringLiteral("Convert done.");
  s.AddFilesFirst = QStringLiteral("Please add files to the conversion list");
  // After filling, SelectLocale passes AppTitle to ui::SetApplicationTitle, which replaces the
  // title that StartUp set.
  s.AppTitle = QStringLiteral("Rastrix");
  s.CombineFiles = QStringLiteral("Combines all files in the same PDF");
  s.ColumnPath = QStringLiteral("Path");
  s.AutoSelection = QStringLiteral("(Auto-sélection)");
}

void RegisterEnglish() {
  // LocaleIndexForLanguage compares this number with the primary part of the user's language id.
  // Because English is registered first, it is also the index-0 fallback.
  RegisterLocale(QStringLiteral("English"), LoadEnglishStrings, ui::kLanguageEnglish);
}

}  // namespace rastrix
