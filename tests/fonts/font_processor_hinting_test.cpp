#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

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

// A font whose hinting program stops the bytecode interpreter still has sound outlines: its glyphs
// are drawn unhinted, close to the same glyph of the intact font, instead of not at all.
TEST(FontProcessorHinting, BrokenHintingProgramDrawsUnhinted) {
  const Bytes broken =
      vxtest::ReadFileBytes(std::string(RASTRIX_TEST_DATA_DIR) + "/fonts/bad_hinting.ttf");
  ASSERT_FALSE(broken.empty());
  Drawn glyph, intact;
  ASSERT_EQ(DrawA(broken, glyph), 0);
  ASSERT_EQ(DrawA(vxtest::ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), intact),
            0);
  EXPECT_EQ(glyph.calls, 1);
  ASSERT_GE(glyph.points.size(), 3u);
  ASSERT_GE(intact.points.size(), 3u);
  EXPECT_EQ(glyph.points[0], intact.points[0]);  // both begin with a move-to
  EXPECT_NEAR(glyph.points[1], intact.points[1], 1.5);
  EXPECT_NEAR(glyph.points[2], intact.points[2], 1.5);
  EXPECT_NEAR(glyph.advanceX, intact.advanceX, 1.0);
}

}  // namespace
