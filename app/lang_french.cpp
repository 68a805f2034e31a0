/*
 * Fills the shared text record with the French texts and registers them under "Français". The same
 * 40 fields are assigned in the same order as the English procedure, so a switch in either
 * direction leaves no text from the other language behind.
 */
#include "app/languages.h"
#include "app/locale.h"
#include "platform/ui/user_locale.h"

namespace rastrix {

// The French texts. The unaccented words ("etre", "tache"), the double blank before "!" and the
// blanks at the ends of texts are part of them, as users know them: keep them as they are.
void LoadFrenchStrings() {
  // Writes into the global record through a reference, because the stored fill procedure takes no
  // arguments and returns nothing.
  Tlocalestrings& s = LocaleStrings;
  s.PasswordCaption = QStringLiteral("Entrez le mot de passe:");
  s.PasswordPrompt = QStringLiteral("Entrez le mot de passe du fichier \r\n");
  s.MinimizeNotice =
      QStringLiteral("L'application va se minimizer dans la barre de tache durant le processus.");
  s.MinAboveMax = QStringLiteral("Le minimum doit etre inférieur au maximum  !");
  // Like the English text, this stops at "Maximum = " and uses "\r\n" breaks that DisplayText
  // turns into line breaks.
  s.CorrectPageRange = QStringLiteral("Veuillez corriger: \r\nMinimum = 1 \r\nMaximum = ");
  s.SelectListItem =
      QStringLiteral("Veuillez d'abord sélectionner un fichier dans la liste ci-dessus");
  s.ConvertPdfTo = QStringLiteral("Conversion");
  s.ConvertTo = QStringLiteral("Convertir en");
  s.Quality = QStringLiteral("Qualité");
  s.Output = QStringLiteral("Sortie");
  s.ChangePagesRange = QStringLiteral("modifier la rangée de pages");
  s.PageTo = QStringLiteral("à");
  s.Validate = QStringLiteral("valider");
  s.ColumnFile = QStringLiteral("Fichier");
  s.ColumnPagesRange = QStringLiteral("Pages");
  s.QualityLow = QStringLiteral("Basse");
  s.QualityMedium = QStringLiteral("Normale");
  s.QualityHigh = QStringLiteral("Haute");
  s.ExitCaption = QStringLiteral("Quitter");
  s.ConvertNow = QStringLiteral("Convertir");
  s.CancelCaption = QStringLiteral("Arrêter");
  s.SameAsSource = QStringLiteral("Même dossier");
  s.RemoveAll = QStringLiteral("Tout Supprimer");
  s.RemoveSelected = QStringLiteral("Supprimer sélection");
  s.AddFolder = QStringLiteral("Ajouter un dossier");
  s.AddFiles = QStringLiteral("Ajouter des fichiers");
  s.ExportOptions = QStringLiteral("Options d'export: ");
  s.SelectConversionType = QStringLiteral("type de conversion: ");
  s.UnknownFormat = QStringLiteral("Format inconnu");
  s.SelectFolderCaption = QStringLiteral("Sélectionner un dossier ");
  s.StatusConverting = QStringLiteral("en cours");
  s.StatusCompleted = QStringLiteral("terminé");
  s.OpenFolderQuestion = QStringLiteral("Terminé, Voulez-vous ouvrir le dossier ? ");
  s.OpenPdfQuestion = QStringLiteral("Terminé, Voulez-vous ouvrir le fichier PDF ?");
  s.ConvertDone = QStringLiteral("Terminé. ");
  s.AddFilesFirst = QStringLiteral("Veuillez d'abord ajouter des fichiers à la liste ");
  s.AppTitle = QStringLiteral("Rastrix");
  s.CombineFiles = QStringLiteral("Combiner tous les fichiers dans le même document PDF ");
  s.ColumnPath = QStringLiteral("Chemin complet");
  // AppTitle and AutoSelection read the same in both languages, so switching languages leaves them
  // unchanged.
  s.AutoSelection = QStringLiteral("(Auto-sélection)");
}

void RegisterFrench() {
  // ui::kLanguageFrench must stay 12, because QtLanguageCode in locale.cpp compares against the
  // literal 12 and installs "fr" only for that number.
  RegisterLocale(QStringLiteral("Français"), LoadFrenchStrings, ui::kLanguageFrench);
}

}  // namespace rastrix
