#include <ft2build.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "engine/fonts/font_processor.h"
#include "support/temp_dir.h"

namespace {

using vx::Bytes;
using vx::TvxFontProcessor;
using vx::TvxGlyphMode;
using vx::TvxPointsList;

struct Drawn {
  int calls = 0;
  TvxPointsList points;
  double advanceX = 0;
};

void Record(void* data, const TvxPointsList& points, bool, double advanceX, double, bool) {
  auto& d = *static_cast<Drawn*>(data);
  ++d.calls;
  d.points = points;
  d.advanceX = advanceX;
}

uint8_t DrawA(const Bytes& program, Drawn& out) {
  uint8_t error = 255;
  TvxFontProcessor p(program, error);
  EXPECT_EQ(error, 0);
  double x = 0, y = 0;
  return p.DrawGlyph(u"A", 50, x, y, false, &out, Record, TvxGlyphMode::ByCode);
}

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The top of a glyph's design outline and its advance, in pixels of a 50-pixel em, read
// through FreeType without scaling: what an outline drawn unhinted has to match.
bool DesignTopAndAdvance(const Bytes& program, char32_t code, double& top, double& advance) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0,
                               &face) == 0 &&
            FT_Load_Char(face, code, FT_LOAD_NO_SCALE) == 0;
  if (ok) {
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    top = box.yMax * 50.0 / face->units_per_EM;
    advance = face->glyph->advance.x * 50.0 / face->units_per_EM;
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

// Outlines are asked for at 50 pixels and scaled to every size drawn: fitted to 50 pixels'
// grid (hinted) they would be off by up to half a pixel there, and so by 1% of the size at
// every size. They keep the design's proportions.
TEST(FontProcessorHinting, OutlinesKeepTheDesignUnhinted) {
  const Bytes program = vxtest::ReadFileBytes(kDejaVuSans);
  ASSERT_FALSE(program.empty());
  double designTop = 0, designAdvance = 0;
  ASSERT_TRUE(DesignTopAndAdvance(program, U'A', designTop, designAdvance));
  Drawn glyph;
  ASSERT_EQ(DrawA(program, glyph), 0);
  double top = 0;  // y grows downwards: the top is the least y
  for (size_t i = 0; i + 2 < glyph.points.size();) {
    const int code = static_cast<int>(glyph.points[i]);
    const int pairs = code == vx::pcConicTo ? 2 : code == vx::pcCubicTo ? 3 : 1;
    for (int p = 0; p < pairs; ++p) top = std::min(top, glyph.points[i + 2 + 2 * p]);
    i += 1 + 2 * pairs;
  }
  // DejaVu Sans's capital A stands 36.45 pixels tall in a 50-pixel em, between two pixels.
  EXPECT_NEAR(-top, designTop, 1.0 / 64);
  EXPECT_NEAR(glyph.advanceX, designAdvance, 1.0 / 64);
}

// A font whose hinting program stops the bytecode interpreter still has sound outlines, and
// unhinted loading never runs that program: its glyphs are drawn like the intact font's.
TEST(FontProcessorHinting, BrokenHintingProgramDoesNotLoseGlyphs) {
  const Bytes broken =
      vxtest::ReadFileBytes(std::string(RASTRIX_TEST_DATA_DIR) + "/fonts/bad_hinting.ttf");
  ASSERT_FALSE(broken.empty());
  Drawn glyph, intact;
  ASSERT_EQ(DrawA(broken, glyph), 0);
  ASSERT_EQ(DrawA(vxtest::ReadFileBytes(kDejaVuSans), intact), 0);
  EXPECT_EQ(glyph.calls, 1);
  ASSERT_GE(glyph.points.size(), 3u);
  ASSERT_GE(intact.points.size(), 3u);
  EXPECT_EQ(glyph.points[0], intact.points[0]);  // both begin with a move-to
  EXPECT_DOUBLE_EQ(glyph.points[1], intact.points[1]);
  EXPECT_DOUBLE_EQ(glyph.points[2], intact.points[2]);
  EXPECT_DOUBLE_EQ(glyph.advanceX, intact.advanceX);
}

}  // namespace
