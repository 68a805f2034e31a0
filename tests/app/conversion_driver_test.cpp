// The conversion driver on its own: a recording stand-in for the window, the real document
// component, a scratch output folder.
#include "app/conversion_driver.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "engine/component/pdf_document.h"

namespace rastrix {
namespace {

// RASTRIX_TEST_DATA_DIR must be a string literal, since it is joined to "/app/" at compile time.
QString Fixture(const char* name) {
  return QStringLiteral(RASTRIX_TEST_DATA_DIR "/app/") + QString::fromLatin1(name);
}

// Answers from plain data and writes down every call, in order.
class RecordingHost final : public TConversionHost {
 public:
  int RowCount() const override { return static_cast<int>(rows.size()); }
  TConversionRow Row(int index) const override { return rows.at(index); }
  int QualityIndex() const override { return quality; }
  int FormatIndex() const override {
    // The hook runs before the answer is returned, so a change it makes is already seen by this
    // same read.
    if (on_format_asked) on_format_asked();
    return format;
  }
  QString OutputFolder() const override { return output_folder; }

  void DisableControls() override { log << "disable"; }
  void EnableControls() override { log << "enable"; }
  void ShowInfoForm() override { log << "info"; }
  void ShowAddFilesFirst() override { log << "add files first"; }
  void ShowMessage(const QString& text) override {
    log << "message";
    messages << text;
  }
  bool AskOpenFolder() override {
    log << "ask";
    return true;
  }
  void OpenFolder(const QString& folder) override { log << "open " + folder; }

  QString ApplicationTitle() const override { return title; }
  void SetApplicationTitle(const QString& text) override {
    title = text;
    log << "title " + text;
  }
  bool IsMinimized() const override { return minimized; }
  void MinimizeApplication() override {
    minimized = true;
    log << "minimize";
  }
  void RestoreApplication() override {
    // With stays_minimized set, the host still reports itself minimised after a restore, as a
    // window manager that ignores the restore would.
    minimized = stays_minimized;
    log << "restore";
  }
  void ShowNormal() override {
    minimized = false;
    log << "normal";
  }
  void BringToFront() override { log << "front"; }
  void ProcessMessages() override { log << "messages"; }
  // Waits are only logged, so the tests take no time and the log shows each requested length.
  void Sleep(int ms) override { log << QStringLiteral("sleep %1").arg(ms); }
  void Delay(int ms) override { log << QStringLiteral("delay %1").arg(ms); }

  std::vector<TConversionRow> rows;
  int quality = 1;
  int format = 0;
  QString output_folder;
  std::function<void()> on_format_asked;
  bool stays_minimized = false;  // a restore the window manager does not carry out

  QString title = QStringLiteral("Rastrix");
  bool minimized = false;
  QStringList log, messages;
};

class ConversionDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global waits are saved here and put back in TearDown, because the tests overwrite them.
    saved_waits_ = ConversionWaits;
    ASSERT_TRUE(scratch_.isValid());
    host_.output_folder = scratch_.filePath("out");
    // Each load is logged with the row index the driver is converting at that moment, which places
    // the loads among the host's calls.
    document_.OnBeginRead = [this](vx::TvxCustomPDFDocument*) {
      host_.log << QStringLiteral("load %1").arg(driver_.ConvertIndex());
    };
  }
  void TearDown() override {
    // The globals are reset even after a failing test, so the next test starts with no conversion
    // marked as running.
    IsConverting = false;
    ConversionWaits = saved_waits_;
  }

  void AddRow(const char* fixture, const QString& name, const QString& range,
              const QString& password = {}) {
    // Each input is a copy inside the scratch folder, under in/, so the fixtures themselves are
    // never touched.
    const QString path = scratch_.filePath("in/" + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::copy(Fixture(fixture), path));
    host_.rows.push_back({name, range, path, password});
  }

  bool Written(const QString& relative) const { return QFile::exists(Out() + relative); }
  // Ends in a slash so that relative paths can be appended directly.
  QString Out() const { return host_.output_folder + u'/'; }

  QTemporaryDir scratch_;
  RecordingHost host_;
  vx::TvxPDFDocument document_;
  // Declared after host_ and document_, whose references it takes: members are built in
  // declaration order and destroyed in reverse, so both outlive it.
  TConversionDriver driver_{host_, document_};
  TConversionWaits saved_waits_;
};

TEST_F(ConversionDriverTest, StepsRunInTheirOrderAndTheEndStepsFollowAnError) {
  ConversionWaits = {};
  AddRow("small.pdf", "a.pdf", "1");
  // The middle row names a file that was never copied, so loading it fails.
  host_.rows.push_back({"gone.pdf", "1", scratch_.filePath("in/gone.pdf"), {}});
  AddRow("small.pdf", "c.pdf", "1");
  host_.stays_minimized = true;
  driver_.ConvertList();
  EXPECT_TRUE(Written("a/a_Page_1.bmp"));
  // Nothing is written for c: the list stops at the error instead of going on to the third row.
  EXPECT_FALSE(Written("c"));
  ASSERT_EQ(host_.messages.size(), 1);
  EXPECT_TRUE(host_.messages[0].startsWith("EFileNotFound error raised, with message : "))
      << host_.messages[0].toStdString();
  // Progress after the first of three rows is 1/3, shown as 33% in front of the title.
  const QStringList expected = {"disable",
                                "info",
                                "minimize",  // start
                                "sleep 100",
                                "load 0",
                                "messages",
                                "sleep 100",
                                "title 33%  Rastrix",  // first row
                                "sleep 100",
                                "message",  // the missing file
                                "title Rastrix",
                                "messages",  // the loop is over
                                "restore",
                                "delay 200",
                                "front",
                                "delay 1000",
                                "enable",
                                "messages",
                                "normal",
                                "delay 200",
                                "front",
                                "delay 1000",  // still minimised after the restore
                                "messages",
                                "ask",
                                "open " + Out()};
  EXPECT_EQ(host_.log, expected);
  EXPECT_FALSE(IsConverting);
  EXPECT_FALSE(document_.IsLoaded());
}

TEST_F(ConversionDriverTest, AnEmptyListStartsNothing) {
  driver_.ConvertList();
  EXPECT_EQ(host_.log, QStringList{"add files first"});
  // A conversion already marked as running turns both entry points away, and the log stays
  // unchanged.
  IsConverting = true;
  AddRow("small.pdf", "a.pdf", "1");
  driver_.ConvertList();
  driver_.StartConversion();
  EXPECT_EQ(host_.log, QStringList{"add files first"}) << "a conversion is already running";
}

TEST_F(ConversionDriverTest, EachFileGetsTheFormatAndFolderChosenWhenItsTurnComes) {
  ConversionWaits = {0, 0, 0, 0};
  AddRow("small.pdf", "a.pdf", "1");
  AddRow("small.pdf", "b.pdf", "1");
  const QString first_out = Out();
  int asked = 0;
  // The format box and the output folder stay usable: the user changes both during the first
  // file, after the driver read them for it.
  host_.on_format_asked = [&] {
    if (++asked == 2) {
      host_.format = 1;
      host_.output_folder = scratch_.filePath("later");
    }
  };
  driver_.ConvertList();
  EXPECT_TRUE(host_.messages.isEmpty()) << host_.messages.join("; ").toStdString();
  // a's page is a JPEG in the first folder: the format used for it comes from the second read,
  // while the folder is the one read before that.
  EXPECT_TRUE(QFile::exists(first_out + "a/a_Page_1.jpeg")) << "format read after the load";
  EXPECT_TRUE(Written("b/b_Page_1.jpeg"));
  // Out() now names the later folder, so the final open uses the folder that is current when the
  // question is asked.
  EXPECT_EQ(host_.log.back(), "open " + Out()) << "the folder as the question finds it";
}

TEST_F(ConversionDriverTest, QualityGivesTheResolution) {
  // Qualities 0 to 2 map to 72, 150 and 300 dpi; out-of-range values such as -1 or 3 fall back to
  // 150.
  const std::pair<int, int> cases[] = {{0, 72}, {1, 150}, {2, 300}, {-1, 150}, {3, 150}};
  for (const auto& [quality, dpi] : cases) {
    EXPECT_EQ(TConversionDriver::Resolution(quality), dpi) << quality;
  }
}

// Takes away the current thread's right to pass over file permissions (as root), and gives it
// back at the end: a folder without write permission then refuses root too.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    // Version 3 of the interface carries 64 capability bits in two 32-bit words, hence the two
    // data structs.
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    // If the current sets cannot be read, nothing is changed and the destructor does nothing.
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      // Capability n lives in word n / 32, bit n % 32, so number 33 would be bit 1 of the second
      // word. Only the effective set is cleared, so the permitted set still allows the
      // capabilities back.
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    }
    changed_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutPermissionOverride() {
    if (changed_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

TEST_F(ConversionDriverTest, AFolderThatCannotBeMadeSaysWhy) {
  ConversionWaits = {0, 0, 0, 0};
  AddRow("small.pdf", "x.pdf", "1");
  const QString locked = scratch_.filePath("locked");
  ASSERT_TRUE(QDir().mkdir(locked));
  // The owner may read and enter the folder but not write to it, so nothing can be created inside.
  ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
  const struct {
    QString out;
    QString folder;  // the one named in the message
    const char* reason;
  } cases[] = {
      {locked, locked + "/x/", "Permission denied"},
      {scratch_.filePath("missing/new"), scratch_.filePath("missing/new/"),
       "No such file or directory"},
  };
  // The expected folder differs per case: inside locked the driver fails on x's own folder, while
  // with a missing parent it fails on the output folder itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    host_.output_folder = c.out;
    // Cleared so that each case checks only its own message.
    host_.messages.clear();
    {
      // Capabilities are dropped only for the conversion and restored as the block ends, before
      // the check and the next case.
      const WithoutPermissionOverride as_a_user;
      driver_.ConvertList();
    }
    EXPECT_EQ(host_.messages, QStringList{"EFOpenError error raised, with message : Cannot create "
                                          "folder \"" +
                                          c.folder + "\". " + c.reason});
  }
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace rastrix
