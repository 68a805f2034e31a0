// A page recorded the way the image device drives the layer: PDF user space with y negated, the
// page's base transform set once and later matrices prepended, a clip to the page, state saved
// around images and text.
#include <gtest/gtest.h>

#include "platform/drawing_test_support.h"
#include "platform/graphics/fonts.h"
#include "platform/graphics/image_writers.h"

using namespace vx::gfx;

namespace {

// A 200 × 100 point page at 72 dpi: one pixel per point; the CTM maps PDF space to pixels.
constexpr double kPageW = 200, kPageH = 100;

MetafilePtr RecordPage() {
  RecordingGraphics g(MetafileType::EmfPlusDual, kPageW, kPageH);
  g.SetInterpolationMode(InterpolationMode::HighQuality);
  g.SetPageUnit(PageUnit::Pixel);
  g.SetPixelOffsetMode(PixelOffsetMode::HighQuality);
  g.SetTextContrast(4);
  g.SetPixelOffsetMode(PixelOffsetMode::Half);
  Pen pen;  // black, width 1
  SolidBrush brush{0xFFFFFFFF};
  g.FillRectangle(brush, {0, 0, float(kPageW), float(kPageH)});
  Path page;
  page.AddRectangle({0, 0, float(kPageW), float(kPageH)});
  g.SetClip(page, CombineMode::Replace);
  g.SetTextRenderingHint(TextRenderingHint::AntiAlias);
  g.SetSmoothingMode(SmoothingMode::AntiAlias);
  // The base transform: identity CTM, so m22 = 1 with y negated by the points themselves.
  g.SetWorldTransform({1, 0, 0, 1, 0, kPageH});

  // "10 10 50 30 re f" in red: PDF y up, handed over as (x, −y).
  brush.color = 0xFFFF0000;
  Path rect(FillMode::Winding);
  rect.AddLine({10, -10}, {60, -10});
  rect.AddLine({60, -10}, {60, -40});
  rect.AddLine({60, -40}, {10, -40});
  rect.AddLine({10, -40}, {10, -10});
  rect.CloseFigure();
  g.FillPath(brush, rect);

  // "q 40 0 0 20 100 70 cm /Im Do Q": an image on the unit square.
  const auto saved = g.Save();
  g.MultiplyWorldTransform({40, -0.0, -0.0, 20, 100, -70}, MatrixOrder::Prepend);
  std::vector<uint32_t> pixels = {0xFF0000FF, 0xFF00FF00};  // top row blue, bottom row green
  g.DrawImage(Image::FromPixels(1, 2, std::move(pixels)), {0, -1, 1, 1}, {0, 0, 1, 2});
  g.Restore(saved);

  // "W n" with a triangle clips to the triangle, by the nonzero rule.
  Path triangle(FillMode::Winding);
  triangle.AddLine({150.5f, -5}, {195, -5});
  triangle.AddLine({195, -5}, {150.5f, -45});
  triangle.CloseFigure();
  g.SetClip(triangle, CombineMode::Intersect);
  brush.color = 0xFF000000;
  g.FillRectangle(brush, {0, -100, 200, 100});
  return g.Finish();
}

}  // namespace

TEST(DeviceSequence, PdfSpaceLandsWhereThePageExpects) {
  MetafilePtr mf = RecordPage();
  Bitmap b = RenderMetafile(*mf, int(kPageW), int(kPageH));
  // PDF (10..60, 10..40) is pixels x 10..60, y 60..90.
  EXPECT_EQ(vxtest::Rgb(b, 35, 75), 0xFF0000u);
  EXPECT_TRUE(vxtest::IsWhite(b, 35, 55));
  // The image: PDF (100..140, 70..90): its top row (blue) at pixels y 10..20.
  EXPECT_EQ(vxtest::Rgb(b, 120, 14), 0x0000FFu);
  EXPECT_EQ(vxtest::Rgb(b, 120, 26), 0x00FF00u);
  // The triangle: x 150.5..195, PDF y 5..45 = pixels y 55..95, its long side from the top left
  // to the bottom right; only it is black.
  EXPECT_TRUE(vxtest::IsBlack(b, 185, 93));
  EXPECT_TRUE(vxtest::IsBlack(b, 153, 60));
  EXPECT_TRUE(vxtest::IsWhite(b, 148, 90));
  EXPECT_TRUE(vxtest::IsWhite(b, 190, 60));
  EXPECT_TRUE(vxtest::IsWhite(b, 190, 50));
  // Turned as a 90° page is output: the red rectangle moves to the right-hand top.
  Bitmap turned = RenderMetafile(*mf, int(kPageH), int(kPageW), 90);
  EXPECT_EQ(vxtest::Rgb(turned, 100 - 75, 35), 0xFF0000u);
}

TEST(DeviceSequence, TextThroughAnInstalledFamily) {
  FontFamily family("Arial");  // resolves through fontconfig's substitutions
  if (family.ResolvedName().empty()) GTEST_SKIP() << "no fonts installed";
  const FontStyle style = kFontRegular;
  const float size = 40;
  // The baseline offset the device computes: cell ascent × size / em height.
  const double offset = family.GetCellAscent(style) * size / family.GetEmHeight(style);
  Bitmap b = vxtest::Draw(
      200, 100,
      [&](RecordingGraphics& g) {
        g.SetWorldTransform({1, 0, 0, 1, 0, 100});
        g.TranslateWorldTransform(20, -30);  // text origin at PDF (20, 30)
        Path glyphs;
        AddString(glyphs, U"HH", family, style, size, {0, float(-std::round(offset))});
        g.FillPath({0xFF000000}, glyphs);
      },
      true);
  // The baseline is at PDF y 30 = pixel y 70: the stems of the H stand just above it.
  EXPECT_TRUE(vxtest::IsBlack(b, 24, 66));
  EXPECT_TRUE(vxtest::IsWhite(b, 24, 73));
  EXPECT_TRUE(vxtest::IsBlack(b, 24, 45));  // cap height about 29 pixels above the baseline
  EXPECT_TRUE(vxtest::IsWhite(b, 24, 36));
}
