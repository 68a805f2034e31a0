/*
 * Exercises TvxPDFDocument loading and page queries: the password dialogue with its read events,
 * page sizes in each measurement unit at two screen resolutions, how page rotations turn the
 * reported sizes, and paths that are not regular files. It also covers reloading from a stream,
 * Reset, and the exception class raised for each kind of damaged file.
 */
#include "engine/component/pdf_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/base/units.h"
#include "engine/component/errors.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

const std::string kDocs = RASTRIX_TEST_DATA_DIR "/documents/";
const std::string kSecurity = RASTRIX_TEST_DATA_DIR "/security/";

// Answers the password requests from a script; an empty script entry gives up.
struct PasswordScript {
  explicit PasswordScript(TvxPDFDocument& pdf, std::vector<std::string> answers)
      : answers(std::move(answers)) {
    // The handlers capture this, so the script must outlive the document's loads. Request i is
    // answered with answers[i], after recording the tries count and the password the request
    // carries, which is the last answer given.
    pdf.OnPassword = [this](TvxCustomPDFDocument*, std::string& p, bool& cont, int tries) {
      seenTries.push_back(tries);
      seenPasswords.push_back(p);
      const size_t i = seenTries.size() - 1;
      if (i >= this->answers.size() || this->answers[i].empty()) cont = false;
      else p = this->answers[i];
    };
    pdf.OnBeginRead = [this](TvxCustomPDFDocument*) { ++beginReads; };
    pdf.OnEndRead = [this](TvxCustomPDFDocument*) { ++endReads; };
  }
  std::vector<std::string> answers;
  std::vector<int> seenTries;
  std::vector<std::string> seenPasswords;
  int beginReads = 0, endReads = 0;
};

TEST(Component, PasswordDialogue) {
  {
    TvxPDFDocument pdf;
    PasswordScript script(pdf, {"bad", "worse", ""});
    EXPECT_FALSE(pdf.LoadFromFile(kSecurity + "r3_128_user.pdf"));
    // Each read attempt fires OnBeginRead once. The reads with "", "bad" and "worse" each fail,
    // and the empty third answer gives up, so there are three begins and no end.
    EXPECT_EQ(script.seenTries, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(script.seenPasswords, (std::vector<std::string>{"", "bad", "worse"}));
    EXPECT_FALSE(pdf.IsLoaded());
    EXPECT_EQ(pdf.PageCount(), 0);
    EXPECT_EQ(script.beginReads, 3);
    EXPECT_EQ(script.endReads, 0);
    EXPECT_EQ(pdf.GetFileName(), kSecurity + "r3_128_user.pdf");
    // The file name and size are kept even though the load failed.
    EXPECT_GT(pdf.GetFileSize(), 0);
  }
  {
    TvxPDFDocument pdf;
    PasswordScript script(pdf, {"bad", "user"});
    EXPECT_TRUE(pdf.LoadFromFile(kSecurity + "r3_128_user.pdf"));
    EXPECT_EQ(script.seenTries, (std::vector<int>{0, 1}));
    EXPECT_TRUE(pdf.IsLoaded());
    EXPECT_TRUE(pdf.IsEncrypted());
    EXPECT_FALSE(pdf.IsOwner());
    EXPECT_EQ(script.beginReads, 3);
    // The reads with "", "bad" and "user" make three begins, and only the successful one ends.
    EXPECT_EQ(script.endReads, 1);
    EXPECT_TRUE(pdf.Encryption().Enabled);
    // A second file resets the dialogue: its first request carries tries 0 and no password.
    script.seenTries.clear();
    script.seenPasswords.clear();
    script.answers = {"owner"};
    EXPECT_TRUE(pdf.LoadFromFile(kSecurity + "r2_40_user.pdf"));
    EXPECT_EQ(script.seenTries, (std::vector<int>{0}));
    EXPECT_EQ(script.seenPasswords, (std::vector<std::string>{""}));
    EXPECT_TRUE(pdf.IsOwner());
    // Permissions of earlier loads stay in the component's settings.
    const uint8_t before = pdf.Encryption().UserPermissions.Bits();
    EXPECT_TRUE(pdf.LoadFromFile(kDocs + "letter.pdf"));
    EXPECT_FALSE(pdf.Encryption().Enabled);
    // letter.pdf is not encrypted, so Enabled is false while the permission bits are left
    // untouched.
    EXPECT_EQ(pdf.Encryption().UserPermissions.Bits(), before);
  }
  {
    // Without a handler an encrypted file is simply not loaded.
    TvxPDFDocument pdf;
    EXPECT_FALSE(pdf.LoadFromFile(kSecurity + "r3_128_user.pdf"));
    EXPECT_FALSE(pdf.IsLoaded());
  }
}

TEST(Component, PageSizesInEveryUnit) {
  struct Case {
    int ppi;
    TvxMeasurementUnit unit;
    double w, h;
  };
  // Letter size is 612 x 792 points. Pixels are points / 72 * ppi, so 612 gives 816 at 96 and 1020
  // at 120. Inches do not depend on ppi, and twips are 20 per point.
  const Case cases[] = {
      {96, muPoints, 612, 792},          {96, muPixels, 816, 1056},
      {120, muPixels, 1020, 1320},       {96, muInches, 8.5, 11},
      {120, muInches, 8.5, 11},          {96, muMM, 612 / 2.83464, 792 / 2.83464},
      {96, muTwips, 12240, 15840},
  };
  TvxPDFDocument pdf;
  ASSERT_TRUE(pdf.LoadFromFile(kDocs + "letter.pdf"));
  for (const Case& c : cases) {
    // The screen resolution is a global setting, so it is restored to 96 at the end for later
    // tests.
    SetScreenPixelsPerInch(c.ppi);
    const TvxPageSize s = pdf.GetPageSize(1, c.unit);
    EXPECT_NEAR(s.Width, c.w, 1e-9) << c.ppi << " " << c.unit;
    EXPECT_NEAR(s.Height, c.h, 1e-9) << c.ppi << " " << c.unit;
  }
  SetScreenPixelsPerInch(96);
}

TEST(Component, RotationsTurnSizes) {
  TvxPDFDocument pdf;
  ASSERT_TRUE(pdf.LoadFromFile(kDocs + "rotations.pdf"));
  // /Rotate 0 90 -90 180 270 360 450 720 45 (x)
  const int rotations[] = {0, 90, 270, 180, 270, 0, 90, 0, 45, 0};
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const int r = rotations[n - 1];
    EXPECT_EQ(pdf.GetPageRotation(n), r);
    const TvxPageSize s = pdf.GetPageSize(n, muPoints);
    if (r == 45) {
      EXPECT_EQ(s.Width, 0);
      EXPECT_EQ(s.Height, 0);
    } else {
      // Unrotated pages are 200 wide and 100 high, and a quarter turn swaps the two. A 45-degree
      // page reports a size of 0 x 0.
      EXPECT_EQ(s.Width, r % 180 ? 100 : 200);
      EXPECT_EQ(s.Height, r % 180 ? 200 : 100);
    }
  }
  try {
    pdf.GetPageRotation(0);
    ADD_FAILURE();
  } catch (const EInvalidPageError& e) {
    EXPECT_EQ(e.Message(), "Invalid page number (0)");
  }
  EXPECT_THROW(pdf.GetPageSize(11, muPoints), EInvalidPageError);
}

TEST(Component, FilesThatAreNotRegularFilesAreNotFound) {
  vxtest::TempDir dir;
  const std::string folder = dir.File("folder.pdf");
  const std::string fifo = dir.File("fifo.pdf");
  // A directory and a FIFO named like PDF files raise the same EFileNotFound as a missing path.
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  TvxPDFDocument pdf;
  for (const std::string& path : {folder, fifo, dir.File("missing.pdf")}) {
    try {
      pdf.LoadFromFile(path);
      ADD_FAILURE() << path;
    } catch (const EFileNotFound& e) {
      EXPECT_EQ(e.Message(), "File Not Found");
      EXPECT_STREQ(e.ClassName(), "EFileNotFound");
    }
  }
  // With nothing loaded, the rotation query returns -1 instead of raising.
  EXPECT_EQ(pdf.GetPageRotation(1), -1);  // nothing loaded yet, no document
}

TEST(Component, LoadFromStreamReadsTheNewStream) {
  TvxPDFDocument pdf;
  ASSERT_TRUE(pdf.LoadFromFile(kDocs + "rotations.pdf"));
  EXPECT_EQ(pdf.PageCount(), 10);
  TFileStream other(kDocs + "inherit.pdf", TFileStream::Mode::Read);
  ASSERT_TRUE(pdf.LoadFromStream(other));
  // Loading from a stream replaces the file loaded before, so the page count goes from 10 to 3.
  EXPECT_EQ(pdf.PageCount(), 3);
  pdf.Reset();
  EXPECT_FALSE(pdf.IsLoaded());
  EXPECT_EQ(pdf.PageCount(), 0);
  EXPECT_EQ(pdf.GetFileName(), "");
  // After Reset, the file name is empty, the page count is 0 and page queries raise.
  EXPECT_THROW(pdf.GetPageSize(1, muPoints), EInvalidPageError);
}

TEST(Component, DamagedFilesRaiseEngineExceptions) {
  vxtest::TempDir dir;
  // The three cases are an empty file, a file without startxref, and a startxref of 9. The header
  // "%PDF-1.4\n" is 9 bytes, so offset 9 points at the startxref keyword itself rather than at a
  // cross-reference.
  const std::pair<const char*, const char*> cases[] = {
      {"", "ExInvalidPDFFile"},
      {"%PDF-1.4\nnothing here\n", "ExStartXrefNotFound"},
      {"%PDF-1.4\nstartxref\n9\n%%EOF\n", "ExImproperCrossRefTableOrStream"},
  };
  for (const auto& [text, cls] : cases) {
    const std::string path = dir.File("bad.pdf");
    // Every case overwrites the same path.
    vxtest::WriteFile(path, std::string(text));
    TvxPDFDocument pdf;
    try {
      pdf.LoadFromFile(path);
      ADD_FAILURE() << cls;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), cls);
    }
    EXPECT_FALSE(pdf.IsLoaded());
  }
}

}  // namespace
}  // namespace vx
