// The English and French text tables, the language registry and the choice of language.
#include "app/locale.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/form_local.h"
#include "app/languages.h"
#include "platform/ui/application.h"
#include "platform/ui/display_text.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/user_locale.h"

namespace rastrix {
namespace {

// One row per entry of kLocaleFields, in the same order. The field name lets a misalignment be
// reported by name rather than as a wrong text.
struct ExpectedText {
  const char* field;
  const char16_t* english;
  const char16_t* french;
};

// Every text as users know it, in field order. Non-ASCII letters are written as escapes so that
// a change of the sources' encoding cannot slip through.
const ExpectedText kExpectedTexts[] = {
    {"PasswordCaption", u"Enter the password:", u"Entrez le mot de passe:"},
    {"PasswordPrompt", u"Enter the password of the PDF file: \r\n",
     u"Entrez le mot de passe du fichier \r\n"},
    {"MinimizeNotice",
     u"Application will be minimized in the taskbar during the conversion process",
     u"L'application va se minimizer dans la barre de tache durant le processus."},
    {"MinAboveMax", u"Minimum should be lower than Maximum !",
     u"Le minimum doit etre inf\u00e9rieur au maximum  !"},
    {"CorrectPageRange", u"Please correct Page Range : \r\nMinimum = 1 \r\nMaximum = ",
     u"Veuillez corriger: \r\nMinimum = 1 \r\nMaximum = "},
    {"SelectListItem", u"Please select first a list item ",
     u"Veuillez d'abord s\u00e9lectionner un fichier dans la liste ci-dessus"},
    {"ConvertPdfTo", u"Convert PDF to", u"Conversion"},
    {"ConvertTo", u"Convert to", u"Convertir en"},
    {"Quality", u"Quality", u"Qualit\u00e9"},
    {"Output", u"Output", u"Sortie"},
    {"ChangePagesRange", u"Change pages range", u"modifier la rang\u00e9e de pages"},
    {"PageTo", u"to", u"\u00e0"},
    {"Validate", u"validate", u"valider"},
    {"ColumnFile", u"File", u"Fichier"},
    {"ColumnPagesRange", u"Pages Range", u"Pages"},
    {"QualityLow", u"Low", u"Basse"},
    {"QualityMedium", u"Medium", u"Normale"},
    {"QualityHigh", u"High", u"Haute"},
    {"ExitCaption", u"Exit", u"Quitter"},
    {"ConvertNow", u"Convert Now", u"Convertir"},
    {"CancelCaption", u"Cancel", u"Arr\u00eater"},
    {"SameAsSource", u"Same as source", u"M\u00eame dossier"},
    {"RemoveAll", u"Remove All", u"Tout Supprimer"},
    {"RemoveSelected", u"Remove Selected", u"Supprimer s\u00e9lection"},
    {"AddFolder", u"Add Folder", u"Ajouter un dossier"},
    {"AddFiles", u"Add Files", u"Ajouter des fichiers"},
    {"ExportOptions", u"Export options : ", u"Options d'export: "},
    {"SelectConversionType", u"Please select a conversion type :", u"type de conversion: "},
    {"UnknownFormat", u"Unknown format", u"Format inconnu"},
    {"SelectFolderCaption", u"Select a directory", u"S\u00e9lectionner un dossier "},
    {"StatusConverting", u"converting", u"en cours"},
    {"StatusCompleted", u"completed", u"termin\u00e9"},
    {"OpenFolderQuestion", u"Convert done. Do you want to open the folder ?",
     u"Termin\u00e9, Voulez-vous ouvrir le dossier ? "},
    {"OpenPdfQuestion", u"Convert done. Do you want to open the output PDF ?",
     u"Termin\u00e9, Voulez-vous ouvrir le fichier PDF ?"},
    {"ConvertDone", u"Convert done.", u"Termin\u00e9. "},
    {"AddFilesFirst", u"Please add files to the conversion list",
     u"Veuillez d'abord ajouter des fichiers \u00e0 la liste "},
    {"AppTitle", u"Rastrix", u"Rastrix"},
    {"CombineFiles", u"Combines all files in the same PDF",
     u"Combiner tous les fichiers dans le m\u00eame document PDF "},
    {"ColumnPath", u"Path", u"Chemin complet"},
    {"AutoSelection", u"(Auto-s\u00e9lection)", u"(Auto-s\u00e9lection)"},
};

// Restores the locale variables of the environment when it goes.
class ScopedLocaleEnvironment {
 public:
  // Records each variable in kNames order. std::nullopt stands for an unset variable, so it is not
  // confused with one that holds a value.
  ScopedLocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~ScopedLocaleEnvironment() {
    // Puts back every saved value. An unset variable comes back unset. A variable that was set to
    // an empty string also comes back removed, because Set takes empty as removal.
    for (size_t i = 0; i < saved_.size(); ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : "");
  }
  // An empty value removes the variable.
  static void Set(const char* name, const char* value) {
    // value must not be null; callers pass "" for "remove".
    if (*value == '\0') {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }

 private:
  // The order here is the index into saved_, so the constructor and destructor must walk it the
  // same way.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

// Each test starts with English registered at index 0 and French at index 1, and no language
// selected.
class LocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    InitializeLocaleRegistry();
    RegisterEnglish();
    RegisterFrench();
  }
  // Clears the registry, the application title and the Qt translations so that no test inherits
  // another's language.
  void TearDown() override {
    FinalizeLocaleRegistry();
    ui::SetApplicationTitle(QString());
    ui::UseQtTranslations(QStringLiteral("en"));
  }

  // Reads one text from the global LocaleStrings through the field's member pointer, so it shows
  // whatever the last fill procedure wrote.
  static QString Field(const LocaleField& field) { return LocaleStrings.*(field.member); }
  // Linear search by name. An unknown name records a failure but returns an empty text, so the
  // calling loop goes on checking the rest.
  static QString FieldNamed(std::string_view name) {
    for (const LocaleField& field : kLocaleFields) {
      if (field.name == name) return Field(field);
    }
    ADD_FAILURE() << "no field " << name;
    return {};
  }
};

TEST_F(LocaleTest, RegistryHoldsEnglishThenFrench) {
  ASSERT_EQ(Locales.size(), 2u);
  EXPECT_EQ(Locales[0].Name, u"English");
  EXPECT_EQ(Locales[0].LangId, 9);
  EXPECT_EQ(Locales[0].FillProc, &LoadEnglishStrings);
  EXPECT_EQ(Locales[1].Name, u"Fran\u00e7ais");
  EXPECT_EQ(Locales[1].LangId, 12);
  EXPECT_EQ(Locales[1].FillProc, &LoadFrenchStrings);
  // -1 means nothing has been selected yet; registering a language must not fill any text.
  EXPECT_EQ(CurrentLocale, -1);
  for (const LocaleField& field : kLocaleFields) {
    EXPECT_TRUE(Field(field).isEmpty()) << field.name << " holds a text before any selection";
  }
}

TEST_F(LocaleTest, TablesMatchEveryTextExactly) {
  // Checked first so that index i is valid in both arrays for the whole loop.
  ASSERT_EQ(std::size(kExpectedTexts), kLocaleFields.size());
  for (int language : {0, 1}) {
    SelectLocale(language);
    for (size_t i = 0; i < kLocaleFields.size(); ++i) {
      const ExpectedText& expected = kExpectedTexts[i];
      // ASSERT stops at the first misaligned row, since every later comparison would pair the
      // wrong texts.
      ASSERT_EQ(kLocaleFields[i].name, expected.field) << "field order differs at " << i;
      const QString want = QString::fromUtf16(language == 0 ? expected.english : expected.french);
      EXPECT_EQ(Field(kLocaleFields[i]), want)
          << (language == 0 ? "English " : "French ") << expected.field;
    }
  }
}

// Each procedure assigns every field: none keeps what was there before, and none is empty.
TEST_F(LocaleTest, FillProceduresAssignEveryFieldWithANonEmptyText) {
  // Each field is first set to a marker that no table contains. A field the procedure forgets to
  // assign then keeps the marker and is caught, instead of passing on a text left by an earlier
  // fill.
  for (auto* fill : {&LoadEnglishStrings, &LoadFrenchStrings}) {
    for (const LocaleField& field : kLocaleFields)
      LocaleStrings.*(field.member) = QStringLiteral("\x01stale");
    fill();
    for (const LocaleField& field : kLocaleFields) {
      EXPECT_NE(Field(field), QStringLiteral("\x01stale")) << field.name << " not assigned";
      EXPECT_FALSE(Field(field).isEmpty()) << field.name << " is empty";
    }
  }
}

// The texts whose blanks, line breaks and spelling are easiest to "correct" by mistake.
TEST_F(LocaleTest, ExactTextTrapsAreKept) {
  // where picks the check: kWhole needs the exact text, kEnd only the ending, and kPart only that
  // the text appears somewhere.
  struct Trap {
    int language;
    const char* field;
    const char16_t* text;
    enum { kWhole, kEnd, kPart } where;
  };
  const Trap traps[] = {
      // Line breaks are carriage return plus line feed; the prompt ends with one.
      {0, "PasswordPrompt", u": \r\n", Trap::kEnd},
      {1, "PasswordPrompt", u"fichier \r\n", Trap::kEnd},
      {0, "CorrectPageRange", u"Range : \r\nMinimum = 1 \r\nMaximum = ", Trap::kEnd},
      {1, "CorrectPageRange", u"corriger: \r\nMinimum = 1 \r\nMaximum = ", Trap::kEnd},
      // Trailing blanks.
      {0, "SelectListItem", u"item ", Trap::kEnd},
      {0, "ExportOptions", u"Export options : ", Trap::kWhole},
      {1, "ExportOptions", u"Options d'export: ", Trap::kWhole},
      {1, "SelectConversionType", u"type de conversion: ", Trap::kWhole},
      {1, "SelectFolderCaption", u"S\u00e9lectionner un dossier ", Trap::kWhole},
      {1, "OpenFolderQuestion", u"dossier ? ", Trap::kEnd},
      {1, "ConvertDone", u"Termin\u00e9. ", Trap::kWhole},
      {1, "AddFilesFirst", u"liste ", Trap::kEnd},
      {1, "CombineFiles", u"PDF ", Trap::kEnd},
      // A double blank, and blanks before punctuation.
      {1, "MinAboveMax", u"maximum  !", Trap::kEnd},
      {0, "MinAboveMax", u"Maximum !", Trap::kEnd},
      {0, "OpenFolderQuestion", u"folder ?", Trap::kEnd},
      // Spelling as it stands, accents where they are and not where they are not.
      {1, "MinAboveMax", u"doit etre inf\u00e9rieur", Trap::kPart},
      {1, "MinimizeNotice", u"se minimizer dans la barre de tache", Trap::kPart},
      {1, "CancelCaption", u"Arr\u00eater", Trap::kWhole},
      {1, "PageTo", u"\u00e0", Trap::kWhole},
      {1, "ChangePagesRange", u"modifier la rang\u00e9e de pages", Trap::kWhole},
      {0, "AutoSelection", u"(Auto-s\u00e9lection)", Trap::kWhole},
      {0, "AppTitle", u"Rastrix", Trap::kWhole},
      {1, "AppTitle", u"Rastrix", Trap::kWhole},
  };
  for (const Trap& trap : traps) {
    SelectLocale(trap.language);
    // A trap naming an unknown field gets an empty text from FieldNamed, which fails every check
    // below except a kPart or kEnd with an empty want.
    const QString text = FieldNamed(trap.field);
    const QString want = QString::fromUtf16(trap.text);
    const bool ok = trap.where == Trap::kWhole ? text == want
                    : trap.where == Trap::kEnd ? text.endsWith(want)
                                               : text.contains(want);
    EXPECT_TRUE(ok) << (trap.language == 0 ? "English " : "French ") << trap.field << ": \""
                    << text.toStdString() << "\"";
  }
  // No line feed stands without its carriage return, in either language.
  for (int language : {0, 1}) {
    SelectLocale(language);
    for (const LocaleField& field : kLocaleFields) {
      const QString text = Field(field);
      // The two counts match only if every line feed follows a carriage return. For example,
      // "a\r\nb\n" counts 2 line feeds but only 1 pair and fails.
      EXPECT_EQ(text.count(u'\n'), text.count(QStringLiteral("\r\n"))) << field.name;
    }
  }
}

TEST_F(LocaleTest, DisplayTextUsesQtLineBreaks) {
  SelectLocale(1);
  // The stored French text has "\r\n" breaks; DisplayText is expected to turn each into a single
  // "\n" and leave the rest alone.
  EXPECT_EQ(ui::DisplayText(LocaleStrings.CorrectPageRange),
            u"Veuillez corriger: \nMinimum = 1 \nMaximum = ");
  EXPECT_EQ(ui::DisplayText(QStringLiteral("no break")), u"no break");
}

TEST_F(LocaleTest, LanguageIdentifiersFromLocaleNames) {
  struct Case {
    const char* name;
    int id;
  };
  // Case and separator do not matter ("FR_ca.utf8" and "fr-CA" match fr_CA). Encoding and "@"
  // suffixes are ignored. A French region without its own entry, such as fr_SN, falls back to the
  // same id as plain "fr". C, POSIX, empty and unknown names give 0.
  const Case cases[] = {
      {"fr_FR.UTF-8", 0x040C},
      {"fr_CA.UTF-8", 0x0C0C},
      {"fr_BE@euro", 0x080C},
      {"fr_CH", 0x100C},
      {"fr", 0x040C},
      {"FR_ca.utf8", 0x0C0C},
      {"fr-CA", 0x0C0C},
      {"fr_SN.UTF-8", 0x040C},
      {"en_US.UTF-8", 0x0409},
      {"en_GB", 0x0809},
      {"de_DE.UTF-8", 0x0407},
      {"es_ES", 0x040A},
      {"C", 0},
      {"C.UTF-8", 0},
      {"POSIX", 0},
      {"", 0},
      {"xx_YY", 0},
      {"_", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::LanguageIdFromLocaleName(c.name), c.id) << c.name;
  }
  // Only the primary language counts when a language is picked.
  EXPECT_EQ(LocaleIndexForLanguage(0x0C0C), 1);
  // 0x0C0C and 0x040C share the low byte 0x0C, which is 12, the French LangId, and both map to
  // index 1. 0x0407 and 0 match no registered language and still get index 0, so English is the
  // fallback.
  EXPECT_EQ(LocaleIndexForLanguage(0x040C), 1);
  EXPECT_EQ(LocaleIndexForLanguage(0x0409), 0);
  EXPECT_EQ(LocaleIndexForLanguage(0x0407), 0);
  EXPECT_EQ(LocaleIndexForLanguage(0), 0);
}

TEST_F(LocaleTest, DefaultLanguageComesFromTheEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    int index;
  };
  // Each case sets all three variables. An empty value removes the variable, so a later case never
  // sees an earlier one's setting.
  const Case cases[] = {
      {"", "", "fr_FR.UTF-8", 1},             // France
      {"", "", "fr_CA.UTF-8", 1},             // Canada
      {"", "", "fr_BE.UTF-8", 1},             // any French locale
      {"", "", "de_DE.UTF-8", 0},             // German users get English
      {"", "", "en_US.UTF-8", 0},             //
      {"", "", "ja_JP.UTF-8", 0},             //
      {"", "", "", 0},                        // nothing set: the C locale
      {"C", "", "fr_FR.UTF-8", 0},            // LC_ALL wins
      {"fr_CA.UTF-8", "", "en_US.UTF-8", 1},  //
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", 1},  // LC_MESSAGES before LANG
  };
  // Restores the developer's or runner's own locale variables when the test ends, whatever the
  // cases set.
  ScopedLocaleEnvironment environment;
  for (const Case& c : cases) {
    ScopedLocaleEnvironment::Set("LC_ALL", c.lc_all);
    ScopedLocaleEnvironment::Set("LC_MESSAGES", c.lc_messages);
    ScopedLocaleEnvironment::Set("LANG", c.lang);
    // Reset by hand so that each case makes a fresh default pick rather than keeping the previous
    // case's language.
    CurrentLocale = -1;
    // -1 asks SelectLocale to choose from the environment, checked in the order LC_ALL,
    // LC_MESSAGES, LANG.
    SelectLocale(-1);
    const std::string label = std::string(c.lc_all) + "|" + c.lc_messages + "|" + c.lang;
    EXPECT_EQ(CurrentLocale, c.index) << label;
    EXPECT_EQ(LocaleStrings.Quality, c.index == 1 ? u"Qualit\u00e9" : u"Quality") << label;
    // The title stays "Rastrix" in both languages.
    EXPECT_EQ(ui::ApplicationTitle(), u"Rastrix") << label;
  }
}

TEST_F(LocaleTest, IndexOutsideTheRegistryChangesNothing) {
  SelectLocale(1);
  // -2 and lower count as outside the registry, like indexes past its end; only -1 means "pick the
  // default".
  for (int index : {2, 99, -2, -100}) {
    SelectLocale(index);
    EXPECT_EQ(CurrentLocale, 1) << index;
    EXPECT_EQ(LocaleStrings.ConvertNow, u"Convertir") << index;
  }
  // With no language registered, even the default pick finds nothing to select.
  InitializeLocaleRegistry();
  SelectLocale(-1);
  EXPECT_EQ(CurrentLocale, -1);
  EXPECT_TRUE(LocaleStrings.ConvertNow.isEmpty());
}

TEST_F(LocaleTest, QtsOwnButtonsSpeakTheSelectedLanguage) {
  // The French button texts come from Qt's own translation file. Without it the check would fail
  // for reasons unrelated to this code, so the test is skipped.
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_fr.qm")) {
    GTEST_SKIP() << "Qt's French translations are not installed";
  }
  const auto buttons = [] {
    // A fresh box each call, so its buttons take their texts from the translations installed at
    // that moment. The "&" marks the keyboard mnemonic.
    QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text() + u'|' + box.button(QMessageBox::No)->text();
  };
  SelectLocale(1);
  EXPECT_EQ(buttons(), u"&Oui|&Non");
  SelectLocale(0);
  EXPECT_EQ(buttons(), u"&Yes|&No");
}

// A window that records what it was given.
class RecordingForm : public TFormlocal {
 public:
  void Localize() override {
    // The base call comes first, so whatever the base records (such as the Localized() state) is
    // updated before the test reads its own counters.
    TFormlocal::Localize();
    ++localize_calls;
    caption = LocaleStrings.ConvertNow;
  }
  int localize_calls = 0;
  QString caption;
};

TEST_F(LocaleTest, SelectionRetextsTheOpenWindows) {
  // A window registered as the main window is re-texted at once, even though it was never shown.
  RecordingForm main_window;  // hidden: still re-texted at once
  RecordingForm shown;
  RecordingForm hidden;
  ui::SetMainWindow(&main_window);
  shown.show();
  hidden.show();
  hidden.hide();
  // Its first show already localized it, so a false Localized() after the selection can only come
  // from the selection itself.
  ASSERT_TRUE(hidden.Localized());
  const int hidden_calls = hidden.localize_calls;

  SelectLocale(1);
  EXPECT_EQ(main_window.caption, u"Convertir");
  EXPECT_TRUE(main_window.Localized());
  EXPECT_EQ(shown.caption, u"Convertir");
  // A hidden window is only marked out of date; it is not re-texted now, as the unchanged call
  // count shows.
  EXPECT_FALSE(hidden.Localized());
  EXPECT_EQ(hidden.localize_calls, hidden_calls);

  hidden.show();  // takes the texts at its next show
  EXPECT_EQ(hidden.caption, u"Convertir");
  EXPECT_TRUE(hidden.Localized());
  // Unregistered before the local windows are destroyed, so the global does not point at a dead
  // window.
  ui::SetMainWindow(nullptr);
}

}  // namespace
}  // namespace rastrix
