// The conversion driver with the real engine, writing into a scratch folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QtEndian>

#include "app/utilities.h"
#include "engine/base/exceptions.h"
#include "engine/component/pdf_document.h"
#include "main_window_support.h"

namespace rastrix {
namespace {

using testing_support::MainWindowTest;

// Fixture that runs whole batches through the real engine. Each test reads three things back: the
// images under out_, the row index of every load attempt in loads_, and every window title the run
// sets in titles_.
class ConversionTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // out_ keeps a trailing slash so Exists can append a relative path directly. The folder itself
    // is not made here; AMissingOutputFolderIsMadeOneLevelDeepOnly shows that the conversion
    // creates it.
    out_ = scratch_.filePath("out") + u'/';
    form_->Edit_OutPath().setText(out_);
    // This hook fires on every load attempt, including repeated loads of the same row. A row tried
    // three times therefore adds its index three times, which the password test counts.
    form_->vxPDFDocument1().OnBeginRead = [this](vx::TvxCustomPDFDocument*) {
      loads_.push_back(form_->ConvertIndex());
    };
    // Collects every title change, both the progress titles and the final plain "Rastrix" that
    // restores the window.
    QObject::connect(form_.get(), &QWidget::windowTitleChanged,
                     [this](const QString& title) { titles_.push_back(title); });
  }

  // Rows without probing, as the list holds them: path, range and stored password.
  void AddRow(const QString& path, const QString& range, const QString& password = {}) {
    // Rows are made directly, without the probe that adding files runs. No password dialog is
    // shown, and the range is whatever the test passes in.
    const int row = form_->AppendRow(path);
    form_->SetRowPagesRange(row, range);
    form_->SetRowPassword(row, password);
  }

  void Convert() {
    // Only titles_ is reset here. The dialog records and loads_ carry over between calls unless a
    // test clears them.
    titles_.clear();
    form_->Btn_ConvertList().click();
  }

  bool Exists(const QString& relative) const { return QFile::exists(out_ + relative); }

  QString out_;
  std::vector<int> loads_;  // the row index of every load attempt
  QStringList titles_;
};

// The expected message is built by loading the damaged file with the engine itself, as ClassName +
// " error raised, with message : " + Message. The test therefore does not depend on the engine's
// exact error text.
TEST_F(ConversionTest, AnErrorStopsTheBatchWithItsClassAndMessageAndTheEndStepsStillRun) {
  const QString broken = Write("in/broken.pdf", "%PDF-1.4\nnot a PDF body at all\n");
  QString expected;
  try {
    vx::TvxPDFDocument probe;
    probe.LoadFromFile(EnginePath(broken));
  } catch (const vx::Exception& e) {
    expected = QString::fromLatin1(e.ClassName()) +
               " error raised, with message : " + QString::fromStdString(e.Message());
  }
  // If the fixture loaded without error, expected would stay empty and the message check below
  // would prove nothing.
  ASSERT_FALSE(expected.isEmpty());
  AddRow(Copy("small.pdf", "in/first.pdf"), "1-1");
  AddRow(broken, "1-1");
  AddRow(Copy("small.pdf", "in/third.pdf"), "1-1");

  bool end_state_checked = false;
  // The checks run from inside the confirmation hook, so they prove the window was already back to
  // idle when the done question came up.
  dialogs_.on_confirm = [&] {
    EXPECT_EQ(form_->windowTitle(), u"Rastrix") << "title restored";
    EXPECT_FALSE(IsConverting);
    EXPECT_TRUE(form_->Btn_ConvertList().isEnabled() && form_->Edit_OutPath().isEnabled());
    EXPECT_FALSE(form_->isMinimized());
    EXPECT_FALSE(form_->vxPDFDocument1().IsLoaded());
    end_state_checked = true;
  };
  // Answering yes makes the folder open, which is why opened_folders holds out_ afterwards.
  dialogs_.confirm_answer = true;
  Convert();
  EXPECT_TRUE(Exists("first/first_Page_1.bmp"));
  // Row 1 fails while loading, so the batch stops and row 2 is never attempted.
  EXPECT_EQ(loads_, (std::vector<int>{0, 1})) << "the third file is never loaded";
  EXPECT_FALSE(Exists("third"));
  EXPECT_EQ(dialogs_.messages, QStringList{expected});
  EXPECT_EQ(dialogs_.questions, QStringList{"Convert done. Do you want to open the folder ?"});
  EXPECT_TRUE(end_state_checked);
  EXPECT_EQ(dialogs_.opened_folders, QStringList{out_});
  // Only one of three rows finished before the error, giving 1/3, shown as 33%. There is no 67%
  // title, and the plain title comes back afterwards.
  EXPECT_EQ(titles_, (QStringList{"33%  Rastrix", "Rastrix"}));
}

// With 8 rows the exact halves show the rounding. 1/8 = 12.5 gives 12, 3/8 = 37.5 gives 38, 5/8 =
// 62.5 gives 62 and 7/8 = 87.5 gives 88.
TEST_F(ConversionTest, ProgressShowsInTheTitleRoundedHalfToEven) {
  const QString file = Copy("small.pdf", "small.pdf");
  const std::pair<int, QStringList> cases[] = {
      {3, {"33%  Rastrix", "67%  Rastrix", "100%  Rastrix", "Rastrix"}},
      {4, {"25%  Rastrix", "50%  Rastrix", "75%  Rastrix", "100%  Rastrix", "Rastrix"}},
      {8,
       {"12%  Rastrix", "25%  Rastrix", "38%  Rastrix", "50%  Rastrix", "62%  Rastrix",
        "75%  Rastrix", "88%  Rastrix", "100%  Rastrix", "Rastrix"}},
  };
  for (const auto& [rows, expected] : cases) {
    form_->Btn_RemoveAllClick();
    // Every row lists the same file with range "1". Only the row count changes the steps.
    for (int i = 0; i < rows; ++i) AddRow(file, "1");
    Convert();
    EXPECT_EQ(titles_, expected) << rows << " rows";
  }
  // Checked once, after all three cases, because messages is never cleared between them.
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

// loads is the expected number of load attempts for row 0. written tells whether its page image
// should appear.
struct PasswordRowCase {
  const char* name;
  const char* fixture;
  QString stored;
  size_t loads;
  bool written;
};

// Row 0 is reloaded each time the engine asks for a password. A right password opens it on the
// second load. A wrong one fails its answer and ends the row after a third load. A plain file
// loads only once.
TEST_F(ConversionTest, StoredPasswordsAnswerTheComponentUntilItsThirdRequest) {
  const PasswordRowCase cases[] = {
      {"right password", "rc4.pdf", "USER", 2, true},
      {"wrong password", "rc4.pdf", "nope", 3, false},
      {"Windows-1252 password", "euro.pdf", QString::fromUtf8("€"), 2, true},
      {"plain file", "letter2.pdf", "", 1, true},
  };
  for (const PasswordRowCase& c : cases) {
    SCOPED_TRACE(c.name);
    form_->Btn_RemoveAllClick();
    // The output is cleared so that Exists reflects this case's run only.
    QDir(out_).removeRecursively();
    loads_.clear();
    AddRow(Copy(c.fixture, "locked.pdf"), "1", c.stored);
    AddRow(Copy("small.pdf", "next.pdf"), "1");
    Convert();
    // std::count returns a signed difference type, so the expected size_t is cast before
    // comparing.
    EXPECT_EQ(std::count(loads_.begin(), loads_.end(), 0), static_cast<long>(c.loads));
    EXPECT_EQ(Exists("locked/locked_Page_1.bmp"), c.written);
    EXPECT_TRUE(Exists("next/next_Page_1.bmp")) << "the next row converts";
    // An unopenable row is skipped without any message. This differs from the damaged-file error,
    // which stops the batch.
    EXPECT_TRUE(dialogs_.messages.isEmpty()) << "a file no password opens is skipped silently";
  }
}

// Filled from identify's first output line. All fields stay zero when identify printed nothing.
struct ImageFacts {
  int width = 0;
  int height = 0;
  double x_resolution = 0;  // per inch
  int pages = 0;
};

// ImageMagick's identify as the independent reader; nullopt when it is not installed.
std::optional<ImageFacts> Identify(const QString& path) {
  // The caller treats nullopt as a reason to skip the checks.
  if (QStandardPaths::findExecutable("identify").isEmpty()) return std::nullopt;
  QProcess identify;
  identify.start("identify", {"-units", "PixelsPerInch", "-format", "%w %h %x\n", path});
  // Output is read whether or not the process finished within 60 s.
  identify.waitForFinished(60000);
  const QStringList lines =
      QString::fromUtf8(identify.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  if (lines.isEmpty()) return ImageFacts{};
  // value() returns an empty string for a missing field, and converting that gives 0.
  const QStringList f = lines.front().split(u' ');
  ImageFacts facts;
  facts.width = f.value(0).toInt();
  facts.height = f.value(1).toInt();
  facts.x_resolution = f.value(2).toDouble();
  facts.pages = static_cast<int>(lines.size());
  return facts;
}

// Runs 15 conversions, covering every quality with every format. Index 3 of kExtensions is the
// single-page TIFF. Index 4 is the multi-page TIFF, written as one doc.tiff file.
TEST_F(ConversionTest, QualityAndFormatReachTheImageOutput) {
  const char* kExtensions[] = {".bmp", ".jpeg", ".emf", ".tiff", ".tiff"};
  const int kDpi[] = {72, 150, 300};
  const QString file = Copy("letter2.pdf", "doc.pdf");
  for (int quality = 0; quality < 3; ++quality) {
    for (int format = 0; format < 5; ++format) {
      SCOPED_TRACE(::testing::Message() << "quality " << quality << ", format " << format);
      QDir(out_).removeRecursively();
      form_->Btn_RemoveAllClick();
      // The multi-page format gets two pages so its page count can be checked. The other formats
      // convert only page 2, so their file name ends in _Page_2.
      AddRow(file, format == 4 ? "1-2" : "2");
      form_->QualityItem(quality).setChecked(true);
      form_->cbFormat().setCurrentIndex(format);
      Convert();
      // An ASSERT ends the whole test at the first error, since the file checks below would then
      // only fail too.
      ASSERT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join("; ").toStdString();
      const QString name = format == 4 ? QStringLiteral("doc/doc.tiff")
                                       : QStringLiteral("doc/doc_Page_2") + kExtensions[format];
      ASSERT_TRUE(Exists(name)) << name.toStdString();
      const int dpi = kDpi[quality];
      // A page of 612 x 792 points on a screen of 96 pixels per inch.
      const int width = static_cast<int>(std::nearbyint(816.0 * dpi / 72));
      const int height = static_cast<int>(std::nearbyint(1056.0 * dpi / 72));
      if (format == 0) {
        QFile bmp(out_ + name);
        ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
        // 54 bytes are the 14-byte file header plus the 40-byte info header. Offset 18 holds the
        // width and 22 the height, which is negative for top-down rows, hence the abs. Offset 38
        // holds the horizontal pixels per metre.
        const QByteArray header = bmp.read(54);
        ASSERT_EQ(header.size(), 54);
        const auto field = [&](int at) { return qFromLittleEndian<qint32>(header.data() + at); };
        EXPECT_EQ(field(18), width);
        EXPECT_EQ(std::abs(field(22)), height);
        // At 72 dpi, 72 × 39.370079 = 2834.65, which rounds to 2835, so the expected value is
        // 2836.
        EXPECT_EQ(field(38), std::lround(dpi * 39.370079) + 1) << "pixels per metre";
      } else if (format == 2) {
        QFile emf(out_ + name);
        ASSERT_TRUE(emf.open(QIODevice::ReadOnly));
        // Bytes 40 to 43 of an EMF header record hold the " EMF" signature.
        EXPECT_EQ(emf.read(44).mid(40), QByteArray(" EMF"));
      } else if (auto facts = Identify(out_ + name)) {
        if (format == 1) {
          EXPECT_EQ(QSize(facts->width, facts->height), QSize(width, height));
        }
        if (format >= 3) {
          EXPECT_NEAR(facts->x_resolution, dpi, 0.5);
        }
        EXPECT_EQ(facts->pages, format == 4 ? 2 : 1);
      }
    }
  }
}

// rows pairs a fixture with the path under which it is listed. expected holds the files written,
// relative to out_.
struct FolderCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> rows;  // fixture, listed path
  QStringList expected;  // files written, relative to the output folder
};

// The sub-folder takes the file's base name with forbidden characters replaced by "_". Each image
// keeps the original base name. A clash with a name already used this batch gets the next free "
// (n)".
TEST_F(ConversionTest, SubFoldersAreNamedAfterTheFilesAndNeverOverwriteAnotherFile) {
  // This copy exists for the final check after the loop, where its folder already exists.
  Copy("small.pdf", "earlier/x.pdf");
  const FolderCase cases[] = {
      {"forbidden character", {{"small.pdf", "in/a:b.pdf"}}, {"a_b/a:b_Page_1.bmp"}},
      {"dots only", {{"small.pdf", "in/...pdf"}}, {"__/.._Page_1.bmp"}},
      {"same name in two folders",
       {{"small.pdf", "a/x.pdf"}, {"small.pdf", "b/x.pdf"}},
       {"x/x_Page_1.bmp", "x (2)/x_Page_1.bmp"}},
      {"extension in two cases",
       {{"small.pdf", "in/x.pdf"}, {"small.pdf", "in/x.PDF"}},
       {"x/x_Page_1.bmp", "x (2)/x_Page_1.bmp"}},
      {"same file twice",
       {{"small.pdf", "in/x.pdf"}, {"small.pdf", "in/x.pdf"}},
       {"x/x_Page_1.bmp"}},
      {"images of different names",
       {{"small.pdf", "in/a:b.pdf"}, {"small.pdf", "in/a?b.pdf"}},
       {"a_b/a:b_Page_1.bmp", "a_b/a?b_Page_1.bmp"}},
      {"a third clash skips used names",
       {{"small.pdf", "a/x.pdf"},
        {"small.pdf", "b/x (2).pdf"},
        {"small.pdf", "b/x.pdf"},
        {"small.pdf", "c/x.pdf"}},
       {"x/x_Page_1.bmp", "x (2)/x (2)_Page_1.bmp", "x (3)/x_Page_1.bmp", "x (4)/x_Page_1.bmp"}},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(out_).removeRecursively();
    form_->Btn_RemoveAllClick();
    for (const auto& [fixture, listed] : c.rows) AddRow(Copy(fixture, listed), "1");
    Convert();
    EXPECT_TRUE(dialogs_.messages.isEmpty());
    QStringList written;
    // QDir::Hidden is needed because an image such as ".._Page_1.bmp" starts with a dot and would
    // otherwise not be listed.
    for (QDirIterator it(out_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
      written << QDir(out_).relativeFilePath(it.next());
    }
    // The iterator's order is not fixed, so both lists are sorted before comparing.
    written.sort();
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(written, expected);
    // Catches an image that escaped out_ into its parent, the scratch root.
    EXPECT_FALSE(QFile::exists(scratch_.filePath("x_Page_1.bmp")));
  }
  // A folder left by an earlier run is written into again.
  QDir(out_).removeRecursively();
  // An empty "x" folder from before the batch counts as free. The image goes into it rather than
  // into "x (2)".
  QDir().mkpath(out_ + "x");
  form_->Btn_RemoveAllClick();
  AddRow(scratch_.filePath("earlier/x.pdf"), "1");
  Convert();
  EXPECT_TRUE(Exists("x/x_Page_1.bmp"));
  EXPECT_FALSE(Exists("x (2)"));
}

TEST_F(ConversionTest, AMissingOutputFolderIsMadeOneLevelDeepOnly) {
  const QString file = Copy("small.pdf", "in/x.pdf");
  AddRow(file, "1");
  AddRow(file, "1");
  // Without a trailing slash the image still lands inside "new/x/", so a separator is supplied.
  form_->Edit_OutPath().setText(scratch_.filePath("new"));  // without a trailing slash
  Convert();
  EXPECT_TRUE(QFile::exists(scratch_.filePath("new/x/x_Page_1.bmp")));
  EXPECT_TRUE(dialogs_.messages.isEmpty());

  loads_.clear();
  // Two levels are missing here, and only one is made. Creating "new" fails, which raises the
  // error on the first row.
  form_->Edit_OutPath().setText(scratch_.filePath("missing/new/"));
  Convert();
  EXPECT_FALSE(QFile::exists(scratch_.filePath("missing")));
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages[0].contains(" error raised, with message : "))
      << dialogs_.messages[0].toStdString();
  EXPECT_EQ(loads_, std::vector<int>{0}) << "the batch stops at the first row";
  // Two questions, because questions still holds the one from the first Convert in this test.
  EXPECT_EQ(dialogs_.questions.size(), 2) << "the folder question is asked all the same";
}

}  // namespace
}  // namespace rastrix
