// The main window: its first show, adding files and folders, passwords, selection, page ranges
// and the busy guard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeWidget>

#include "app/utilities.h"
#include "engine/component/pdf_document.h"
#include "main_window_support.h"

namespace rastrix {
namespace {

using testing_support::AppFixture;
using testing_support::MainWindowTest;

// The expected texts for one locale: the convert button, the add action, the file column, the
// middle quality choice and the remove-all menu item.
struct LanguageCase {
  const char* locale;
  const char* convert_now;
  const char* add_files;
  const char* column_file;
  const char* medium;
  const char* menu_delete_all;
};

TEST_F(MainWindowTest, FirstShowPicksTheLanguageSizesTheColumnsAndHidesPathAndPassword) {
  const LanguageCase cases[] = {
      {"en_GB.UTF-8", "Convert Now", "Add Files", "File", "Medium", "Remove All"},
      {"fr_FR.UTF-8", "Convertir", "Ajouter des fichiers", "Fichier", "Normale", "Tout Supprimer"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.locale);
    // LC_ALL is set before the window is built, so the first show picks that language.
    qputenv("LC_ALL", c.locale);
    TFormMain form;
    ui::SetMainWindow(&form);
    form.show();
    QApplication::processEvents();  // the first-show call is queued
    EXPECT_EQ(form.windowTitle(), u"Rastrix");
    EXPECT_EQ(form.size(), QSize(729, 433));
    EXPECT_EQ(form.Btn_ConvertList().text(), QString::fromUtf8(c.convert_now));
    EXPECT_EQ(form.btn_AddFiles().text(), QString::fromUtf8(c.add_files));
    EXPECT_EQ(form.Menu_AddFiles().text(), QString::fromUtf8(c.add_files));
    EXPECT_EQ(form.Menu_DeleteAll().text(), QString::fromUtf8(c.menu_delete_all));
    EXPECT_EQ(form.ListView1().headerItem()->text(0), QString::fromUtf8(c.column_file));
    EXPECT_EQ(form.QualityItem(1).text(), QString::fromUtf8(c.medium));
    EXPECT_TRUE(form.QualityItem(1).isChecked());
    EXPECT_EQ(form.cbFormat().currentIndex(), 0);
    EXPECT_EQ(form.cbFormat().itemText(4), u"TIFF - Multi Page") << "format names stay English";
    EXPECT_EQ(form.ListView1().columnWidth(0), 446);
    EXPECT_EQ(form.ListView1().columnWidth(1), 104);
    EXPECT_TRUE(form.ListView1().isColumnHidden(TFormMain::kColumnPath));
    EXPECT_TRUE(form.ListView1().isColumnHidden(TFormMain::kColumnPassword));
    EXPECT_TRUE(form.Edit_OutPath().text().endsWith(u'/'));
    // The output path and the folder where add dialogs start begin as the same text.
    EXPECT_EQ(form.Edit_OutPath().text(), form.LastDir());
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Some systems report no desktop folder, and the exact path is then not checked.
    if (!desktop.isEmpty()) {
      EXPECT_EQ(form.Edit_OutPath().text(), desktop + u'/');
    }
    ui::SetMainWindow(form_.get());
  }
}

// ".PDF" counts as a PDF, the text file is dropped silently, and a file added twice gets two rows.
// Each range runs from 1 to the page count that the probe read.
TEST_F(MainWindowTest, AddFilesTakesPdfFilesInAnyCaseSkipsOthersAndKeepsDuplicates) {
  const QString a = Copy("letter2.pdf", "in/a.pdf");
  const QString b = Copy("ten.pdf", "in/b.PDF");
  const QString notes = Write("in/notes.txt", "text");
  const QString start = form_->LastDir();
  AddFiles({a, b, notes, a});
  EXPECT_EQ(Captions(), (QStringList{"a.pdf", "b.PDF", "a.pdf"}));
  EXPECT_EQ(form_->RowPagesRange(0), u"1-2");
  EXPECT_EQ(form_->RowPagesRange(1), u"1-10");
  EXPECT_EQ(form_->RowPath(1), b);
  EXPECT_EQ(dialogs_.open_files_folders, QStringList{start});
  // After adding, LastDir becomes the chosen files' folder with a trailing slash.
  EXPECT_EQ(form_->LastDir(), scratch_.filePath("in") + u'/');
  EXPECT_TRUE(dialogs_.informations.isEmpty() && dialogs_.errors.isEmpty());

  AddFiles({});  // the next dialog starts where the last add ended
  EXPECT_EQ(dialogs_.open_files_folders.back(), scratch_.filePath("in") + u'/');
}

// answers are fed in order to the password dialog. prompts is how many times it should appear.
// kept tells whether the row stays, and stored is the password saved with it.
struct PasswordCase {
  const char* name;
  const char* fixture;
  QStringList answers;
  int prompts;
  bool kept;
  QString stored;
};

// "both wrong" queues three answers but expects two prompts, so the right third answer is never
// asked for. A cancel returns an empty text, which counts as a failed answer.
TEST_F(MainWindowTest, ProbeAsksForPasswordsTwiceAtMostAndStoresTheOneThatOpened) {
  const PasswordCase cases[] = {
      {"plain file", "letter2.pdf", {}, 0, true, ""},
      {"first answer right", "rc4.pdf", {"USER"}, 1, true, "USER"},
      {"second answer right", "rc4.pdf", {"wrong", "USER"}, 2, true, "USER"},
      {"both wrong", "rc4.pdf", {"wrong", "worse", "USER"}, 2, false, ""},
      {"cancelled", "rc4.pdf", {"", ""}, 2, false, ""},
      // The euro sign is byte 0x80 in Windows-1252; a Latin-1 conversion would not open it.
      {"Windows-1252 password",
       "euro.pdf",
       {QString::fromUtf8("€")},
       1,
       true,
       QString::fromUtf8("€")},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    form_->Btn_RemoveAllClick();
    dialogs_.passwords.clear();
    dialogs_.password_prompts.clear();
    // Every case uses the same file name, so the prompt text checked below is the same for each
    // case.
    const QString file = Copy(c.fixture, QStringLiteral("secret file.pdf"));
    AddFiles({file}, c.answers);
    EXPECT_EQ(dialogs_.password_prompts.size(), c.prompts);
    // An ASSERT because the checks after it read row 0.
    ASSERT_EQ(form_->RowCount(), c.kept ? 1 : 0);
    for (const QString& prompt : dialogs_.password_prompts) {
      EXPECT_EQ(prompt, "Enter the password of the PDF file: \nsecret file.pdf");
    }
    if (c.prompts > 0) {
      EXPECT_EQ(dialogs_.password_captions.back(), "Enter the password:");
    }
    if (!c.kept) continue;
    EXPECT_EQ(form_->RowPassword(0), c.stored);
    EXPECT_EQ(form_->RowPagesRange(0), u"1-2");
    // Checks all four columns, hidden ones included, for the stored text.
    for (int column = 0; column < 4 && !c.stored.isEmpty(); ++column) {
      EXPECT_FALSE(form_->ListView1().topLevelItem(0)->text(column).contains(c.stored))
          << "a stored password is never shown, column " << column;
    }
  }
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

// Only the locked file prompts. The "USER" answer stays with row 0, and row 1 stores an empty
// password.
TEST_F(MainWindowTest, APasswordTypedForOneFileIsNotStoredWithTheNext) {
  AddFiles({Copy("rc4.pdf", "locked.pdf"), Copy("letter2.pdf", "open.pdf")}, {"USER"});
  ASSERT_EQ(Captions(), (QStringList{"locked.pdf", "open.pdf"}));
  EXPECT_EQ(form_->RowPassword(0), u"USER");
  EXPECT_EQ(form_->RowPassword(1), u"");
}

// The add action shows the exception's what() text alone. The conversion shows class and message
// instead. The failing file keeps its row, and the files after it are not added.
TEST_F(MainWindowTest, AProbeThatThrowsEndsTheAddActionAndShowsTheMessage) {
  const QString broken = Write("broken.pdf", "%PDF-1.4\nnot a PDF body at all\n");
  std::string expected;
  try {
    vx::TvxPDFDocument probe;
    probe.LoadFromFile(EnginePath(broken));
  } catch (const std::exception& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty()) << "the damaged fixture must fail to load";

  AddFiles({Copy("letter2.pdf", "a.pdf"), broken, Copy("letter2.pdf", "c.pdf")});
  EXPECT_EQ(Captions(), (QStringList{"a.pdf", "broken.pdf"}));
  EXPECT_EQ(form_->RowPagesRange(1), u"") << "the failing file's row stays without a range";
  EXPECT_EQ(dialogs_.errors, QStringList{QString::fromStdString(expected)});

  // For a file that is missing, the shown error is the fixed text "File Not Found".
  AddFiles({scratch_.filePath("gone.pdf")});  // a missing file
  EXPECT_EQ(dialogs_.errors.back(), u"File Not Found");
}

// A hidden file is taken. A text file, the sub-folder's contents, a directory named e.pdf and a
// FIFO named f.pdf are all left out, so only regular files directly inside the folder are listed.
TEST_F(MainWindowTest, AddFolderTakesRegularPdfFilesInNameOrderKeepingThePathsCase) {
  Copy("letter2.pdf", "Folder/A.PDF");
  Copy("ten.pdf", "Folder/b.pdf");
  Copy("letter2.pdf", "Folder/.hidden.pdf");
  Write("Folder/c.txt", "text");
  Copy("letter2.pdf", "Folder/sub/d.pdf");
  QDir().mkpath(scratch_.filePath("Folder/e.pdf"));
  // mkfifo makes a named pipe, which is not a regular file even though its name ends in .pdf.
  ASSERT_EQ(mkfifo(scratch_.filePath("Folder/f.pdf").toLocal8Bit().constData(), 0600), 0);
  dialogs_.folders.push_back(scratch_.filePath("Folder"));
  form_->Btn_AddFolder().click();
  EXPECT_EQ(Captions(), (QStringList{".hidden.pdf", "A.PDF", "b.pdf"}));
  EXPECT_EQ(form_->RowPath(1), scratch_.filePath("Folder/A.PDF"));
  EXPECT_EQ(form_->RowPagesRange(2), u"1-10");
  EXPECT_EQ(form_->LastDir(), scratch_.filePath("Folder") + u'/');
  EXPECT_EQ(dialogs_.folder_captions, QStringList{"Select a directory"});
  EXPECT_TRUE(dialogs_.errors.isEmpty());

  // With no folder queued, the dialog returns as cancelled and the list stays at three rows.
  form_->Btn_AddFolder().click();  // cancelled
  EXPECT_EQ(form_->RowCount(), 3);
}

// The damaged file keeps a row without a range. Selecting that row shows only "Pages " and empties
// both edits.
TEST_F(MainWindowTest, SelectingARowShowsItsPageCountAndRangeAndEmptiesTheEditsWithoutOne) {
  AddFiles({Copy("ten.pdf", "ten.pdf"), Write("broken.pdf", "%PDF-1.4\nbroken\n")});
  ASSERT_EQ(form_->RowCount(), 2);
  form_->SetRowPagesRange(0, "3-7");
  form_->SelectRow(0);
  EXPECT_EQ(form_->LabelPages().text(), u"Pages (1-10)");
  EXPECT_EQ(form_->EditPgFrom().text(), u"3");
  EXPECT_EQ(form_->EditPgTo().text(), u"7");
  form_->SelectRow(1);
  EXPECT_EQ(form_->LabelPages().text(), u"Pages ");
  EXPECT_EQ(form_->EditPgFrom().text(), u"");
  EXPECT_EQ(form_->EditPgTo().text(), u"");
  EXPECT_TRUE(dialogs_.errors.size() == 1) << "only the add action reported the damaged file";
}

struct RangeCase {
  const char* from;
  const char* to;
  // A null message means no information dialog is expected.
  const char* message;  // nullptr: none
  const char* range;    // the row's range afterwards
};

// The cases run in order on the same row, and a rejected range leaves the previous one in place.
// An empty From with To 4 is dropped silently, keeping "2-10". The correction message names the
// document's bounds, 1 and 10.
TEST_F(MainWindowTest, ValidatingARangeChecksItAgainstThePageCount) {
  AddFiles({Copy("ten.pdf", "ten.pdf")});
  const char* kCorrect = "Please correct Page Range : \nMinimum = 1 \nMaximum = 10";
  const RangeCase cases[] = {
      {"3", "2", "Minimum should be lower than Maximum !", "1-10"},
      {"0", "5", kCorrect, "1-10"},
      {"11", "12", kCorrect, "1-10"},
      {"1", "11", kCorrect, "1-10"},
      {"2", "10", nullptr, "2-10"},
      {"", "4", nullptr, "2-10"},
      {"4", "4", nullptr, "4-4"},
  };
  form_->SelectRow(0);
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to);
    dialogs_.informations.clear();
    form_->EditPgFrom().setText(c.from);
    form_->EditPgTo().setText(c.to);
    form_->BtnPagesValidate().click();
    EXPECT_EQ(dialogs_.informations, c.message ? QStringList{c.message} : QStringList{});
    EXPECT_EQ(form_->RowPagesRange(0), c.range);
  }
  form_->ListView1().clearSelection();
  form_->BtnPagesValidate().click();
  EXPECT_EQ(dialogs_.informations.back(), u"Please select first a list item ");
}

TEST_F(MainWindowTest, PageEditsTakeDigitsAndBackspaceAndValidateOnEnter) {
  AddFiles({Copy("ten.pdf", "ten.pdf")});
  form_->SelectRow(0);
  QLineEdit& from = form_->EditPgFrom();
  from.clear();
  // Only a press event is sent, which is enough for the edit to accept or refuse the key.
  auto type = [](QLineEdit& edit, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&edit, &press);
  };
  type(from, Qt::Key_A, "a");
  type(from, Qt::Key_2, "2");
  type(from, Qt::Key_Minus, "-");
  type(from, Qt::Key_5, "5");
  // Letters, the minus sign and space are all refused, leaving "25".
  type(from, Qt::Key_Space, " ");
  EXPECT_EQ(from.text(), u"25");
  type(from, Qt::Key_Backspace, "\b");
  EXPECT_EQ(from.text(), u"2");
  form_->EditPgTo().setText("9");
  type(form_->EditPgTo(), Qt::Key_Return, "\r");
  EXPECT_EQ(form_->RowPagesRange(0), u"2-9") << "Enter validates";
  EXPECT_EQ(form_->EditPgTo().text(), u"9") << "and is not typed";
  EXPECT_EQ(form_->EditPgFrom().maxLength(), 4);
}

// Removing the selected row 1 drops b.pdf and keeps both duplicate rows. The remove-all menu
// empties the list.
TEST_F(MainWindowTest, RemoveSelectedAndRemoveAll) {
  const QString a = Copy("letter2.pdf", "a.pdf");
  AddFiles({a, Copy("ten.pdf", "b.pdf"), a});
  form_->SelectRow(1);
  form_->Menu_DeleteSelected().trigger();
  EXPECT_EQ(Captions(), (QStringList{"a.pdf", "a.pdf"}));
  form_->Menu_DeleteAll().trigger();
  EXPECT_EQ(form_->RowCount(), 0);
}

// The checks run inside the first load, while the batch is still busy. Every handler is then
// called directly, bypassing the disabled buttons, with dialog answers queued. Each one must
// return without a dialog or a change to the list.
TEST_F(MainWindowTest, WhileConvertingActionsAreRefusedControlsDisabledAndCloseIgnored) {
  const QString file = Copy("small.pdf", "small.pdf");
  AddFiles({file, file});
  form_->Edit_OutPath().setText(scratch_.filePath("out"));
  form_->show();
  QApplication::processEvents();
  int checks = 0;
  form_->vxPDFDocument1().OnBeginRead = [&](vx::TvxCustomPDFDocument*) {
    // Only the first load checks. The second one only counts, showing that the batch went on.
    if (checks++ > 0) return;
    EXPECT_TRUE(IsConverting);
    for (QWidget* w : std::initializer_list<QWidget*>{
             &form_->Btn_OutPath(), &form_->btn_AddFiles(), &form_->Btn_AddFolder(),
             &form_->Btn_RemoveSelected(), &form_->Btn_RemoveAll(), &form_->Btn_ConvertList(),
             &form_->Edit_OutPath(), &form_->RadioQuality(), &form_->BtnPagesValidate(),
             &form_->EditPgFrom(), &form_->EditPgTo()}) {
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(form_->cbFormat().isEnabled());
    EXPECT_TRUE(form_->ListView1().isEnabled());
    const int calls = dialogs_.calls;
    // Queued answers mean a handler that did open a dialog would get files and change the list, so
    // the unchanged call count shows that every handler returned early.
    dialogs_.files.push_back({file});
    dialogs_.folders.push_back(scratch_.path());
    form_->btn_AddFilesClick();
    form_->Btn_AddFolderClick();
    form_->Btn_ConvertListClick();
    form_->SelectRow(0);
    form_->BtnPagesValidateClick();
    form_->Btn_RemoveSelectedClick();
    form_->Btn_RemoveAllClick();
    EXPECT_EQ(dialogs_.calls, calls) << "no dialog is shown while converting";
    EXPECT_EQ(form_->RowCount(), 2);
    EXPECT_FALSE(form_->close());
    EXPECT_TRUE(form_->isVisible());
  };
  form_->Btn_ConvertList().click();
  EXPECT_EQ(checks, 2) << "both rows were loaded, the batch went on";
  EXPECT_FALSE(IsConverting);
  EXPECT_TRUE(form_->Btn_ConvertList().isEnabled());
  EXPECT_TRUE(form_->close()) << "closing is allowed again";
}

// With no rows, only an information dialog appears, and no conversion or done question follows.
TEST_F(MainWindowTest, ConvertNowWithAnEmptyListAsksForFilesFirst) {
  form_->Btn_ConvertList().click();
  EXPECT_EQ(dialogs_.informations, QStringList{"Please add files to the conversion list"});
  EXPECT_TRUE(dialogs_.questions.isEmpty()) << "no conversion started";
}

}  // namespace
}  // namespace rastrix
