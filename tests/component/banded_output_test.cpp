// Pages played in bands on all cores: the pixels of whole-page playback, within a level or two of
// antialiasing, at the program's three resolutions and every quarter turn, and files as those
// written from a whole bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "engine/component/pdf_document.h"
#include "platform/graphics/banded_playback.h"
#include "support/corpus.h"
#include "support/pixel_bound.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
const std::string kData = RASTRIX_TEST_DATA_DIR;

void ExpectBandsMatch(const std::string& pdf, const std::vector<int32_t>& pages,
                      const std::vector<int>& resolutions) {
  TvxPDFDocument banded, whole;
  ASSERT_TRUE(banded.LoadFromFile(pdf)) << pdf;
  ASSERT_TRUE(whole.LoadFromFile(pdf)) << pdf;
  banded.RenderSettings.Banded = true;
  whole.RenderSettings.Banded = false;
  for (int32_t page : pages) {
    for (int dpi : resolutions) {
      for (int rotation : {0, 90, 180, 270}) {
        const auto a = banded.RenderToBitmap(page, dpi, dpi, rotation);
        const auto b = whole.RenderToBitmap(page, dpi, dpi, rotation);
        EXPECT_PRED_FORMAT2(vxtest::WithinBandBound, b->Pixels, a->Pixels)
            << pdf << " page " << page << " dpi " << dpi << " rotation " << rotation;
      }
    }
  }
}

// Text, images shared between pages, and every drawing feature the device records.
TEST(BandedOutput, BandsKeepToTheWholePagesPixels) {
  ExpectBandsMatch(kData + "/devices/mixed_pages.pdf", {1, 2, 3, 4}, {72, 150});
  ExpectBandsMatch(kData + "/devices/mixed_pages.pdf", {1, 4}, {300});
  ExpectBandsMatch(kData + "/devices/features.pdf",
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16}, {72});
  ExpectBandsMatch(kData + "/devices/features.pdf", {2, 3, 6, 9, 15}, {150});
  ExpectBandsMatch(kData + "/devices/features.pdf", {2, 6}, {300});
}

// A real text page of small glyphs, where bands cut through lines of text.
TEST(BandedOutput, BandsKeepToTheWholePagesPixelsOnARealTextPage) {
  const fs::path pdf = vxtest::kCorpusDir / "pdf" / "tracemonkey.pdf";
  if (!fs::exists(pdf)) GTEST_SKIP() << "no corpus";
  ExpectBandsMatch(pdf.string(), {1}, {72, 150, 300});
  // A figure framed by a stroke along its clip, and images crossing bands.
  ExpectBandsMatch(pdf.string(), {2, 10}, {72});
  // Charts whose strokes and fills cross bands under a clip that cuts them.
  ExpectBandsMatch(pdf.string(), {10, 13}, {150});
  ExpectBandsMatch(pdf.string(), {6}, {300});
}

// Large pages (High) are played in bands by default where there are cores to play them, smaller
// ones whole; either can be asked for.
TEST(BandedOutput, LargePagesAreBandedByDefaultWhereCoresAreThere) {
  const bool cores = gfx::PlaybackThreads() >= 4;
  struct Case {
    int dpi;
    bool bandLarge, banded;
    bool expected;
  };
  for (const Case& c : {Case{72, true, false, false}, Case{150, true, false, cores},
                        Case{300, true, false, cores}, Case{150, false, false, false},
                        Case{300, false, false, false}, Case{72, false, true, true}}) {
    TvxPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(kData + "/devices/letter3.pdf"));
    doc.RenderSettings.BandLargePages = c.bandLarge;
    doc.RenderSettings.Banded = c.banded;
    std::vector<bool> banded;
    doc.OnPageTiming = [&](const TvxPageTiming& t) { banded.push_back(t.Banded); };
    vxtest::TempDir dir;
    TvxImageProperties props;
    props.XResolution = props.YResolution = c.dpi;
    doc.SaveAsImage("1-2", ofBMP, dir.path().string(), "", &props);
    EXPECT_EQ(banded, std::vector<bool>(2, c.expected)) << c.dpi << " " << c.bandLarge;
  }
}

// First pages of the corpus that draw what bands draw otherwise than the whole page (strokes
// and clips cut by band edges, images crossing them, translucent fills, huge bounding boxes),
// and a spread of the others, at each resolution and turn.
void ExpectCorpusBandsWithinBound(int dpi) {
  const fs::path dir = vxtest::kCorpusDir / "pdf";
  if (!fs::exists(dir)) GTEST_SKIP() << "no corpus";
  const char* const files[] = {
      "bug1669099.pdf",       "images_1bit_grayscale.pdf",
      "bigboundingbox.pdf",   "blendmode.pdf",
      "bug1883609.pdf",       "008-reportlab-inline-image_inline-image.pdf",
      "160F-2019.pdf",        "issue19360.pdf",
      "bug1675139.pdf",       "bug1065245.pdf",
      "bug1868759.pdf",       "issue9291.pdf",
      "ZapfDingbats.pdf",     "issue2128r.pdf",
      "noembed-identity.pdf",
  };
  for (const char* name : files)
    if (fs::exists(dir / name)) ExpectBandsMatch((dir / name).string(), {1}, {dpi});
}

TEST(BandedOutput, CorpusPagesKeepToTheBoundAtLow) {
  ExpectCorpusBandsWithinBound(72);
}
TEST(BandedOutput, CorpusPagesKeepToTheBoundAtMedium) {
  ExpectCorpusBandsWithinBound(150);
}
TEST(BandedOutput, CorpusPagesKeepToTheBoundAtHigh) {
  ExpectCorpusBandsWithinBound(300);
}

// Which pages are banded by default at Medium and High.
std::vector<bool> BandedByDefault(const std::string& pdf, const std::string& range, int dpi) {
  TvxPDFDocument doc;
  EXPECT_TRUE(doc.LoadFromFile(pdf));
  std::vector<bool> banded;
  doc.OnPageTiming = [&](const TvxPageTiming& t) { banded.push_back(t.Banded); };
  vxtest::TempDir dir;
  TvxImageProperties props;
  props.XResolution = props.YResolution = dpi;
  doc.SaveAsImage(range, ofBMP, dir.path().string(), "", &props);
  return banded;
}

// A title page's figure of hundreds of small round-joined strokes spread over many bands: each
// stroke is drawn once for all the bands it reaches, so the page is banded at every size a
// Letter page takes, within the bound of the whole page.
TEST(BandedOutput, AFigureOfManySmallStrokesIsBanded) {
  const std::string pdf = kData + "/devices/torus_figure.pdf";
  const bool cores = gfx::PlaybackThreads() >= 4;
  for (int dpi : {150, 300}) EXPECT_EQ(BandedByDefault(pdf, "1", dpi), std::vector<bool>{cores});
  ExpectBandsMatch(pdf, {1}, {72, 150, 300});
}

// Charts drawn with large round-joined strokes, and fills cut by clips of rectangles: the
// bands share each stroke's coverage and cut the fills on their own rows, so the pages are
// banded, within the bound of the whole page.
TEST(BandedOutput, ChartsOfLargeStrokesAreBanded) {
  const fs::path pdf = vxtest::kCorpusDir / "pdf" / "tracemonkey.pdf";
  if (!fs::exists(pdf)) GTEST_SKIP() << "no corpus";
  const bool cores = gfx::PlaybackThreads() >= 4;
  for (int dpi : {150, 300})
    EXPECT_EQ(BandedByDefault(pdf.string(), "6,13", dpi), (std::vector<bool>{cores, cores}));
  ExpectBandsMatch(pdf.string(), {6, 13}, {72, 150, 300});
}

// A chart whose bars are many small images, each of which the bands would lay over whole rows
// of the page: such a page is played whole.
TEST(BandedOutput, APageWhoseBandsCostMoreIsPlayedWhole) {
  const fs::path pdf = vxtest::kCorpusDir / "pdf" / "tracemonkey.pdf";
  if (!fs::exists(pdf)) GTEST_SKIP() << "no corpus";
  EXPECT_EQ(BandedByDefault(pdf.string(), "11", 150), std::vector<bool>{false});
}

std::map<std::string, std::string> SaveAll(bool banded, TvxOutputFormat format) {
  vxtest::TempDir dir;
  TvxPDFDocument doc;
  EXPECT_TRUE(doc.LoadFromFile(kData + "/devices/mixed_pages.pdf"));
  doc.RenderSettings.Banded = banded;
  TvxImageProperties props;
  props.XResolution = props.YResolution = 150;
  props.PixelFormat = format == ofBMP ? 3 : 0;  // 8-bit gray, for one of the BMP depths
  doc.SaveAsImage("1-4", format, dir.path().string(), "", &props);
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path()))
    files[e.path().filename().string()] = vxtest::ReadFile(e.path().string());
  return files;
}

TEST(BandedOutput, StreamedFilesAreThoseOfWholeBitmaps) {
  for (TvxOutputFormat format : {ofBMP, ofJPEG, ofTIFF, ofMultiPageTIFF}) {
    const auto streamed = SaveAll(true, format);
    EXPECT_EQ(streamed.size(), format == ofMultiPageTIFF ? 1u : 4u) << int(format);
    EXPECT_TRUE(streamed == SaveAll(false, format)) << "format " << int(format);
  }
}

}  // namespace
}  // namespace vx
