// Page-to-image output through the component: file names, the saving event, sizes, white pages
// for pages that are not drawn, and failures that must not pass for success.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/component/errors.h"
#include "engine/component/pdf_document.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
// Ends with a slash, so fixture names are appended directly.
const std::string kData = RASTRIX_TEST_DATA_DIR "/devices/";

// Names are sorted so the expected lists do not depend on the order the directory yields.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Little-endian unsigned value of the four bytes from at; each byte goes through uint8_t so bytes
// above 0x7F do not sign-extend. The caller keeps at + 3 inside the string.
uint32_t Le32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
         uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// The loaded name gives the base: folder and last extension of any case dropped ("a.pdf.pdf" gives
// "a"), spaces before it trimmed ("Scan .Pdf" gives "Scan"). A prefix replaces base and "_Page"; a
// multi-page TIFF without prefix carries no page number.
TEST(ImageOutput, FileNames) {
  struct Case {
    TvxOutputFormat format;
    const char* prefix;
    const char* loaded;
    int page;
    const char* expected;
  } cases[] = {
      {ofBMP, "", "/in/Report.PDF", 1, "Report_Page_1.bmp"},
      {ofJPEG, "x", "/in/Report.pdf", 3, "x_3.jpeg"},
      {ofMultiPageTIFF, "x", "/in/Report.pdf", 3, "x_3.tiff"},
      {ofBMP, "", "/in/a.pdf.pdf", 1, "a_Page_1.bmp"},
      {ofEMF, "", "/in/Scan .Pdf", 12, "Scan_Page_12.emf"},
      {ofTIFF, "", "rel/dir/b.pdf", 2, "b_Page_2.tiff"},
      {ofMultiPageTIFF, "", "/in/Report.PDF", 4, "Report.tiff"},
      // A backslash is an ordinary character of a Linux file name.
      {ofBMP, "", "/in/c:\\docs\\d.pdf", 1, "c:\\docs\\d_Page_1.bmp"},
      // Loaded from a stream: no file name.
      {ofBMP, "", "", 5, "Page_5.bmp"},
      {ofMultiPageTIFF, "", "", 2, "TEMP_2.tiff"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageFileName(c.format, c.prefix, c.loaded, c.page), c.expected) << c.loaded;
}

TEST(ImageOutput, PixelSizesRoundHalfToEvenAndRefuseWhatMemoryCannotHold) {
  EXPECT_EQ(ScaledPixelSize(816, 1056, 150, 150).Width, 1700);
  EXPECT_EQ(ScaledPixelSize(816, 1056, 150, 150).Height, 2200);
  EXPECT_EQ(ScaledPixelSize(1, 3, 36, 36).Width, 1);   // 0.5 rounds to 0, then one pixel
  EXPECT_EQ(ScaledPixelSize(1, 3, 36, 36).Height, 2);  // 1.5 rounds to 2
  EXPECT_THROW(ScaledPixelSize(1e6 * 96 / 72, 1e6 * 96 / 72, 300, 300), ExOutofMemory);
  EXPECT_THROW(ScaledPixelSize(1e300, 10, 300, 300), ExOutofMemory);
}

// props and dir are shared by every Save of one test; dir is a temporary folder.
class SaveAsImageTest : public ::testing::Test {
 protected:
  void Load(const std::string& name) { ASSERT_TRUE(pdf.LoadFromFile(kData + name)); }
  void Save(const std::string& range, TvxOutputFormat format, const std::string& prefix = "") {
    pdf.SaveAsImage(range, format, dir.path().string(), prefix, &props);
  }
  TvxPDFDocument pdf;
  TvxImageProperties props;
  vxtest::TempDir dir;
};

// With a prefix, the multi-page TIFF of "2-3" is named after its first page ("x_2.tiff"); without
// one, "3,1" gives just "letter3.tiff".
TEST_F(SaveAsImageTest, NamesFilesAfterTheLoadedFileOrThePrefix) {
  Load("letter3.pdf");
  props.XResolution = props.YResolution = 72;
  Save("1-2", ofBMP);
  Save("3", ofJPEG, "x");
  Save("2-3", ofMultiPageTIFF, "x");
  Save("3,1", ofMultiPageTIFF);
  EXPECT_EQ(FilesIn(dir.path()),
            (std::vector<std::string>{"letter3.tiff", "letter3_Page_1.bmp", "letter3_Page_2.bmp",
                                      "x_2.tiff", "x_3.jpeg"}));
}

// LoadFromStream leaves no loaded name, hence "Page_1.bmp"; the empty folder means the current
// one, so the test moves there and back before checking. An empty range and null properties are
// accepted.
TEST_F(SaveAsImageTest, EmptyFolderMeansTheCurrentOneAndStreamsHaveNoName) {
  std::ifstream in(kData + "blank.pdf", std::ios::binary);
  TMemoryStream stream(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(pdf.LoadFromStream(stream));
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  pdf.SaveAsImage("", ofBMP, "", "", nullptr);
  fs::current_path(before);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"Page_1.bmp"});
}

// The handler sees each default name; changing it renames the file, and clearing cont on the
// second call writes neither page 2 nor asks for page 3.
TEST_F(SaveAsImageTest, SavingEventRenamesAndStops) {
  Load("letter3.pdf");
  props.XResolution = props.YResolution = 72;
  std::vector<std::string> asked;
  pdf.OnSaving = [&](TvxCustomPDFDocument* sender, std::string& name, bool& cont, bool& skip) {
    EXPECT_EQ(sender, &pdf);
    asked.push_back(name);
    if (asked.size() == 1) name = "renamed.bmp";
    if (asked.size() == 2) cont = false;
  };
  Save("1-3", ofBMP);
  EXPECT_EQ(asked, (std::vector<std::string>{"letter3_Page_1.bmp", "letter3_Page_2.bmp"}));
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"renamed.bmp"});

  // A multi-page TIFF stopped on page 2 is a complete file holding page 1.
  asked.clear();
  // cont stays true only for the first page.
  pdf.OnSaving = [&](TvxCustomPDFDocument*, std::string& name, bool& cont, bool&) {
    asked.push_back(name);
    cont = asked.size() < 2;
  };
  Save("1-3", ofMultiPageTIFF);
  ASSERT_TRUE(fs::exists(dir.File("letter3.tiff")));
  if (vxtest::HaveTool("tiffinfo")) {
    std::string out;
    EXPECT_EQ(vxtest::RunCommand("tiffinfo " + dir.File("letter3.tiff") + " 2>&1", &out), 0);
    size_t directories = 0;
    // Counts each "TIFF Directory" in tiffinfo's output, one per page stored; ++at moves past the
    // match just found.
    for (size_t at = 0; (at = out.find("TIFF Directory", at)) != std::string::npos; ++at)
      ++directories;
    EXPECT_EQ(directories, 1u) << out;
  }
}

// At 72 the BMP is 192 x 288 pixels. Width and height sit at offsets 18 and 22; pixels start at
// 54, after the 14- and 40-byte headers, and the first must be white. Offset 40 of the EMF holds
// its signature.
TEST_F(SaveAsImageTest, EveryFormatWritesAWhitePageForAPageWithoutContents) {
  Load("blank.pdf");  // 144 x 216 points, no /Contents
  props.XResolution = props.YResolution = 72;
  for (TvxOutputFormat f : {ofBMP, ofJPEG, ofEMF, ofTIFF, ofMultiPageTIFF}) Save("1", f);
  const std::string bmp = vxtest::ReadFile(dir.File("blank_Page_1.bmp"));
  ASSERT_GE(bmp.size(), 54u + 3);
  EXPECT_EQ(Le32(bmp, 18), 192u);  // 144 points on a 96 pixels-per-inch screen
  EXPECT_EQ(Le32(bmp, 22), 288u);
  EXPECT_EQ(std::string(bmp.substr(54, 3)), std::string("\xFF\xFF\xFF"));
  const std::string emf = vxtest::ReadFile(dir.File("blank_Page_1.emf"));
  ASSERT_GE(emf.size(), 88u);
  EXPECT_EQ(Le32(emf, 40), 0x464D4520u);  // " EMF"
  for (const char* name : {"blank_Page_1.jpeg", "blank_Page_1.tiff", "blank.tiff"})
    EXPECT_GT(fs::file_size(dir.File(name)), 0u) << name;
}

// Pages of one call are drawn on one bitmap in turn: each file is as the page saved alone.
TEST_F(SaveAsImageTest, EachPageOfACallIsAsThePageSavedAlone) {
  // Each page is compared byte for byte with the same page saved alone, so anything left on the
  // shared bitmap from an earlier page shows.
  Load("letter3.pdf");  // three pages of one size, each a rectangle elsewhere
  props.XResolution = props.YResolution = 72;
  for (TvxOutputFormat f : {ofBMP, ofJPEG}) {
    Save("1-3", f);
    for (int page = 1; page <= 3; ++page) {
      const std::string name = ImageFileName(f, "", "letter3.pdf", page);
      const std::string together = vxtest::ReadFile(dir.File(name));
      Save(std::to_string(page), f, "alone");
      EXPECT_EQ(vxtest::ReadFile(dir.File(ImageFileName(f, "alone", "", page))), together) << name;
    }
  }
}

// 100 x 200 points at 72 gives 100 * 96 / 72 = 133.3 and 266.7, so 133 x 267: the 45-degree turn
// does not change the size.
TEST_F(SaveAsImageTest, APageTurnedByAnOddAngleIsMeasuredUnturned) {
  Load("rotate45.pdf");  // 100 x 200 points, /Rotate 45
  auto bitmap = pdf.RenderToBitmap(1, 72, 72, 0);
  EXPECT_EQ(bitmap->Pixels.Width(), 133);
  EXPECT_EQ(bitmap->Pixels.Height(), 267);
}

// mutool and pdftoppm both show this page blue from edge to edge.
TEST_F(SaveAsImageTest, ACropBoxPastTheMediaShowsTheMediaFillingTheImage) {
  // 100 x 50 points gives 133 x 67 pixels. The outermost row and column on each side are left out
  // of the count.
  Load("crop_past_media.pdf");  // media 100 x 50 points, crop box past it on every side
  auto bitmap = pdf.RenderToBitmap(1, 72, 72, 0);
  const auto& px = bitmap->Pixels;
  ASSERT_EQ(px.Width(), 133);
  ASSERT_EQ(px.Height(), 67);
  int notBlue = 0;
  for (int y = 1; y + 1 < px.Height(); ++y)
    for (int x = 1; x + 1 < px.Width(); ++x)
      if ((px.Pixel(x, y) & 0xFFFFFF) != 0x0000FF) ++notBlue;
  EXPECT_EQ(notBlue, 0);
}

// Every format raises ExOutofMemory, and not even an empty file is left.
TEST_F(SaveAsImageTest, APageTooLargeForMemoryRaisesBeforeAnythingIsWritten) {
  Load("huge.pdf");
  props.XResolution = props.YResolution = 300;
  for (TvxOutputFormat f : {ofBMP, ofJPEG, ofEMF, ofTIFF, ofMultiPageTIFF})
    EXPECT_THROW(Save("1", f), ExOutofMemory) << int(f);
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// Page 1 is 300 x 300 pixels at 300; page 2 throws. tiffinfo must find one directory, for page 1,
// and no second one.
TEST_F(SaveAsImageTest, AMultiPageTiffStoppedByAnErrorHoldsThePagesWritten) {
  Load("then_huge.pdf");
  props.XResolution = props.YResolution = 300;
  EXPECT_THROW(Save("1-2", ofMultiPageTIFF), ExOutofMemory);
  ASSERT_TRUE(fs::exists(dir.File("then_huge.tiff")));
  if (!vxtest::HaveTool("tiffinfo")) return;
  std::string out;
  EXPECT_EQ(vxtest::RunCommand("tiffinfo " + dir.File("then_huge.tiff") + " 2>&1", &out), 0);
  EXPECT_NE(out.find("Image Width: 300 Image Length: 300"), std::string::npos) << out;
  EXPECT_EQ(out.find("TIFF Directory", out.find("TIFF Directory") + 1), std::string::npos);
}

// An empty range saves every page: a BMP and an EMF per page plus one multi-page TIFF, hence 2n +
// 1.
TEST_F(SaveAsImageTest, DamagedDrawingValuesStillGivePages) {
  Load("damaged.pdf");
  props.XResolution = props.YResolution = 150;
  for (TvxOutputFormat f : {ofBMP, ofEMF, ofMultiPageTIFF}) Save("", f);
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u * pdf.PageCount() + 1);
}

// A missing folder, a folder where the file should be, and a name climbing to /dev/full each raise
// EStreamError; the full-disk case leaves out the multi-page TIFF.
TEST_F(SaveAsImageTest, WriteFailuresRaise) {
  Load("blank.pdf");
  props.XResolution = props.YResolution = 72;
  const std::string missing = dir.File("missing");
  for (TvxOutputFormat f : {ofBMP, ofJPEG, ofEMF, ofTIFF, ofMultiPageTIFF})
    EXPECT_THROW(pdf.SaveAsImage("1", f, missing, "", &props), EStreamError) << int(f);
  // A folder where the file should go.
  fs::create_directory(dir.File("blank_Page_1.bmp"));
  EXPECT_THROW(Save("1", ofBMP), EStreamError);
  // A full disk.
  if (fs::exists("/dev/full")) {
    pdf.OnSaving = [](TvxCustomPDFDocument*, std::string& name, bool&, bool&) {
      name = "../../../../../../../../dev/full";
    };
    for (TvxOutputFormat f : {ofBMP, ofJPEG, ofEMF, ofTIFF})
      EXPECT_THROW(Save("1", f), EStreamError) << int(f);
  }
}

// Page 7 raises EInvalidPageError; format value 9 raises nothing and writes nothing.
TEST_F(SaveAsImageTest, BadRangeRaisesAndUnknownFormatWritesNothing) {
  Load("letter3.pdf");
  EXPECT_THROW(Save("7", ofBMP), EInvalidPageError);
  Save("1", static_cast<TvxOutputFormat>(9));
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// 2000 dots per inch gives 78741 pixels per metre, past 65535; offsets 38 and 42 of the BMP header
// must keep all 32 bits.
TEST(ImageOutput, BitmapResolutionKeepsAll32Bits) {
  TvxBitmap b(gfx::Bitmap(2, 2));
  TvxExProPDFDocument::SetBitmapResolution(b, 96, 2000);
  EXPECT_EQ(b.XPixelsPerMeter, 3781);
  EXPECT_EQ(b.YPixelsPerMeter, 78741);  // past 16 bits
  vxtest::TempDir dir;
  b.SaveToFile(dir.File("r.bmp"));
  const std::string bytes = vxtest::ReadFile(dir.File("r.bmp"));
  EXPECT_EQ(Le32(bytes, 38), 3781u);
  EXPECT_EQ(Le32(bytes, 42), 78741u);
}

}  // namespace
}  // namespace vx
