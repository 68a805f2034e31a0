// Glyphs drawn under a grid-fitting text hint (outlines an em high, the em's size in the
// transform) are placed on the pixel grid: across the baseline on whole pixels, along it in
// steps that shrink with the em.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/drawing_test_support.h"
#include "platform/graphics/glyph_mask_cache.h"

using namespace vx::gfx;

namespace {

constexpr Argb kBlack = 0xFF000000;
constexpr int kW = 120, kH = 80;

// A glyph-like outline an em high on its baseline (y = 0).
Path Glyph() {
  Path p(FillMode::Winding);
  p.AddLine({0, 0}, {0.8f, 0});
  p.AddLine({0.8f, 0}, {0.4f, -0.8f});
  p.CloseFigure();
  return p;
}

const Matrix kUpright{1, 0, 0, 1, 0, 0};
const Matrix kQuarterTurn{0, 1, -1, 0, 0, 0};
const Matrix kSlanted{0.866, 0.5, -0.5, 0.866, 0, 0};

struct Placed {
  double x, y, em;
  Matrix turn = kUpright;
  TextRenderingHint hint = TextRenderingHint::AntiAliasGridFit;
};

// The glyph placed as asked between a save and a restore; then, after the restore, the same
// outline 60 pixels further right with no hint of its own.
Bitmap DrawGlyphs(const Placed& g) {
  return RenderMetafile(*vxtest::Record(kW, kH,
                                        [&](RecordingGraphics& r) {
                                          const auto token = r.Save();
                                          r.SetTextRenderingHint(g.hint);
                                          r.TranslateWorldTransform(g.x, g.y);
                                          r.MultiplyWorldTransform(g.turn);
                                          r.ScaleWorldTransform(g.em, g.em);
                                          r.FillPath({kBlack}, Glyph());
                                          r.Restore(token);
                                          r.TranslateWorldTransform(g.x + 60, g.y);
                                          r.ScaleWorldTransform(g.em, g.em);
                                          r.FillPath({kBlack}, Glyph());
                                        }),
                        kW, kH);
}

int Differing(const Bitmap& a, const Bitmap& b, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = x0; x < x1; ++x) n += vxtest::Rgb(a, x, y) != vxtest::Rgb(b, x, y);
  return n;
}

class GridFit : public testing::TestWithParam<bool> {
 protected:
  GridFit() : saved_(GlyphMaskCache::Shared().Capacity()) {
    GlyphMaskCache::Shared().SetCapacity(GetParam() ? GlyphMaskCache::kDefaultCapacity : 0);
  }
  ~GridFit() override { GlyphMaskCache::Shared().SetCapacity(saved_); }

 private:
  size_t saved_;
};

TEST_P(GridFit, OriginsMoveToTheGridStepOfTheirEm) {
  const TextRenderingHint plain = TextRenderingHint::AntiAlias;
  const struct {
    Placed asked;  // under the grid-fitting hint
    Placed same;   // drawn plainly where the grid puts it
  } rows[] = {
      // Across the baseline whole pixels from an em of 8; along it quarters below 24.
      {{4.25, 33.6, 10}, {4.25, 34, 10, kUpright, plain}},
      {{4.3, 34.4, 10}, {4.25, 34, 10, kUpright, plain}},
      // Halves from 24, whole pixels from 48.
      {{4.3, 60.2, 30}, {4.5, 60, 30, kUpright, plain}},
      {{4.3, 60.2, 50}, {4, 60, 50, kUpright, plain}},
      // Tiny text: quarters across the baseline too.
      {{4.3, 20.3, 3}, {4.25, 20.25, 3, kUpright, plain}},
      // A quarter turn swaps the axes.
      {{20.4, 30.3, 10, kQuarterTurn}, {20, 30.25, 10, kQuarterTurn, plain}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.asked.x << "," << r.asked.y << " em " << r.asked.em);
    const Bitmap fitted = DrawGlyphs(r.asked);
    EXPECT_EQ(Differing(fitted, DrawGlyphs(r.same), 0, 60), 0);
    Placed unfitted = r.asked;
    unfitted.hint = plain;
    // A move of an eighth of a pixel may leave the coverage as it was.
    if (std::fabs(r.asked.x - r.same.x) + std::fabs(r.asked.y - r.same.y) >= 0.2) {
      EXPECT_GT(Differing(fitted, DrawGlyphs(unfitted), 0, 60), 0);
    }
    // The restore ends the hint: the second outline is drawn where it was asked.
    EXPECT_EQ(Differing(fitted, DrawGlyphs(unfitted), 60, kW), 0);
  }
}

TEST_P(GridFit, SlantedBaselinesStayWhereTheyAre) {
  const Bitmap fitted = DrawGlyphs({20.4, 30.3, 10, kSlanted});
  const Bitmap plain = DrawGlyphs({20.4, 30.3, 10, kSlanted, TextRenderingHint::AntiAlias});
  EXPECT_EQ(Differing(fitted, plain, 0, kW), 0);
}

INSTANTIATE_TEST_SUITE_P(CachedAndDirect, GridFit, testing::Bool());

}  // namespace
