// Glyph masks rasterised without cairo: coverage against the exact area of known shapes and
// against cairo's own fill of the same outline, both fill rules, and outlines it must refuse.
#include "platform/graphics/glyph_mask_raster.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/drawing_test_support.h"

using namespace vx::gfx;

namespace {

constexpr int kSize = 64;

struct Coverage {
  std::vector<uint8_t> alpha = std::vector<uint8_t>(kSize * kSize, 0);
  double Area() const {
    double sum = 0;
    for (uint8_t a : alpha) sum += a;
    return sum / 255;
  }
  uint8_t At(int x, int y) const { return alpha[size_t(y) * kSize + x]; }
};

Coverage Rasterized(const Path& path, const Matrix& m = {}) {
  Coverage c;
  EXPECT_TRUE(RasterizeGlyphMask(path, m, c.alpha.data(), kSize, kSize, kSize));
  return c;
}

// cairo's fill of the same outline (the playback without the cache).
Coverage CairoFilled(const Path& path) {
  Coverage c;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(c.alpha.data(), CAIRO_FORMAT_A8, kSize, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  const auto& pts = path.Points();
  const auto& types = path.Types();
  for (size_t i = 0; i < pts.size(); ++i) {
    const uint8_t t = types[i] & kPathTypeMask;
    if (t == kPathStart) {
      cairo_move_to(cr, pts[i].x, pts[i].y);
    } else if (t == kPathBezier) {
      cairo_curve_to(cr, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x,
                     pts[i + 2].y);
      i += 2;
    } else {
      cairo_line_to(cr, pts[i].x, pts[i].y);
    }
  }
  cairo_set_fill_rule(cr, path.GetFillMode() == FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                  : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return c;
}

// A circle of four cubic arcs (the usual 0.5523 handles: within 0.03% of the true radius).
Path Circle(float cx, float cy, float r) {
  constexpr float k = 0.5522847f;
  Path p(FillMode::Winding);
  p.AddBezier({cx + r, cy}, {cx + r, cy + k * r}, {cx + k * r, cy + r}, {cx, cy + r});
  p.AddBezier({cx, cy + r}, {cx - k * r, cy + r}, {cx - r, cy + k * r}, {cx - r, cy});
  p.AddBezier({cx - r, cy}, {cx - r, cy - k * r}, {cx - k * r, cy - r}, {cx, cy - r});
  p.AddBezier({cx, cy - r}, {cx + k * r, cy - r}, {cx + r, cy - k * r}, {cx + r, cy});
  p.CloseFigure();
  return p;
}

int LargestDifference(const Coverage& a, const Coverage& b) {
  int d = 0;
  for (size_t i = 0; i < a.alpha.size(); ++i) d = std::max(d, std::abs(a.alpha[i] - b.alpha[i]));
  return d;
}

}  // namespace

TEST(GlyphMaskRaster, CoverageIsTheExactAreaOfARectangleWithFractionalEdges) {
  Path p(FillMode::Winding);
  p.AddRectangle({10.25f, 20.5f, 7.5f, 3.25f});
  const Coverage c = Rasterized(p);
  EXPECT_NEAR(c.Area(), 7.5 * 3.25, 0.05);
  EXPECT_EQ(c.At(12, 22), 255);                    // inside
  EXPECT_NEAR(c.At(10, 22), 0.75 * 255, 2);        // three quarters of the left column
  EXPECT_NEAR(c.At(12, 20), 0.5 * 255, 2);         // half of the top row
  EXPECT_NEAR(c.At(10, 20), 0.75 * 0.5 * 255, 2);  // the corner
  EXPECT_EQ(c.At(9, 22), 0);
  EXPECT_EQ(c.At(18, 22), 0);
}

TEST(GlyphMaskRaster, CurvesAndBothFillRulesMatchCairo) {
  const Path circle = Circle(32.3f, 31.7f, 20);
  const Coverage c = Rasterized(circle);
  // Chords within a tenth of a pixel of the curve along its 126 pixels of circumference.
  EXPECT_NEAR(c.Area(), M_PI * 20 * 20, 4.0);
  const Coverage byCairo = CairoFilled(circle);
  EXPECT_NEAR(c.Area(), byCairo.Area(), 0.5);
  EXPECT_LE(LargestDifference(c, byCairo), 8);
  for (FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
    SCOPED_TRACE(mode == FillMode::Winding ? "winding" : "alternate");
    const Path star = vxtest::Star(mode, 31.6f, 32.4f, 28);
    const Coverage s = Rasterized(star);
    const Coverage t = CairoFilled(star);
    EXPECT_EQ(s.At(32, 32), mode == FillMode::Winding ? 255 : 0);  // the centre
    EXPECT_NEAR(s.Area(), t.Area(), 0.5);
    // Sampled as cairo samples, also where the edges cross; cairo computes the rows no vertex
    // or crossing touches exactly, which may differ by up to one sample row's share.
    EXPECT_LE(LargestDifference(s, t), 255 / 15);
  }
}

TEST(GlyphMaskRaster, TransformMapsThePathIntoTheBuffer) {
  Path p(FillMode::Winding);
  p.AddRectangle({0, 0, 10, 10});
  // Doubled, turned a quarter and moved: covers x 10..30, y 5..25.
  const Coverage c = Rasterized(p, Matrix{0, 2, -2, 0, 30, 5});
  EXPECT_NEAR(c.Area(), 400, 0.05);
  EXPECT_EQ(c.At(10, 5), 255);
  EXPECT_EQ(c.At(29, 24), 255);
  EXPECT_EQ(c.At(30, 24), 0);
  EXPECT_EQ(c.At(9, 5), 0);
}

TEST(GlyphMaskRaster, RefusesOutlinesItCannotDrawWithinTheBuffer) {
  std::vector<uint8_t> alpha(kSize * kSize, 0);
  Path outside(FillMode::Winding);
  outside.AddRectangle({60, 60, 10, 10});
  EXPECT_FALSE(RasterizeGlyphMask(outside, {}, alpha.data(), kSize, kSize, kSize));
  Path nan(FillMode::Winding);
  const float q = std::numeric_limits<float>::quiet_NaN();
  nan.AddLine({1, 1}, {q, 5});
  nan.AddLine({q, 5}, {5, 9});
  EXPECT_FALSE(RasterizeGlyphMask(nan, {}, alpha.data(), kSize, kSize, kSize));
  EXPECT_FALSE(RasterizeGlyphMask(Path(FillMode::Winding), {}, alpha.data(), kSize, kSize, kSize));
  for (uint8_t a : alpha) ASSERT_EQ(a, 0);
}
