#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/bmp.h"
#include "platform/drawing_test_support.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/image_surfaces.h"
#include "platform/graphics/jpeg_codec.h"

using namespace vx::gfx;
using vxtest::Draw;
using vxtest::IsBlack;
using vxtest::IsWhite;
using vxtest::Rgb;

namespace {

constexpr Argb kBlack = 0xFF000000;
constexpr Argb kRed = 0xFFFF0000;
constexpr Argb kBlue = 0xFF0000FF;

Path Star(FillMode mode) {
  return vxtest::Star(mode, 50, 50, 40);
}

Path Line(float x1, float y1, float x2, float y2) {
  Path p;
  p.AddLine({x1, y1}, {x2, y2});
  return p;
}

}  // namespace

TEST(Playback, StarFillsCentreOnlyWithWindingRule) {
  for (FillMode mode : {FillMode::Winding, FillMode::Alternate}) {
    Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) { g.FillPath({kBlack}, Star(mode)); });
    EXPECT_EQ(IsBlack(b, 50, 50), mode == FillMode::Winding);
    EXPECT_TRUE(IsBlack(b, 50, 18));  // a point of the star
    EXPECT_TRUE(IsWhite(b, 5, 5));
  }
}

TEST(Playback, LineCapsExtendAsAsked) {
  struct Case {
    LineCap cap;
    bool beyondEnd;  // pixel 3 past the end on the axis
    bool corner;     // pixel near the square corner past the end
  } cases[] = {
      {LineCap::Flat, false, false}, {LineCap::Square, true, true}, {LineCap::Round, true, false}};
  for (const Case& c : cases) {
    Bitmap b = Draw(100, 60, [&](RecordingGraphics& g) {
      Pen pen;
      pen.width = 20;
      pen.SetLineCap(c.cap, c.cap, DashCap::Flat);
      g.DrawPath(pen, Line(20, 30, 70, 30));
    });
    SCOPED_TRACE(int(c.cap));
    EXPECT_TRUE(IsBlack(b, 50, 30));
    EXPECT_EQ(IsBlack(b, 73, 30), c.beyondEnd);
    EXPECT_EQ(IsBlack(b, 78, 22), c.corner);
  }
}

TEST(Playback, LineJoinsShapeTheCorner) {
  // A right angle at (50, 50); the miter tip is the outer corner (60, 40).
  struct Case {
    LineJoin join;
    bool tip;
  } cases[] = {{LineJoin::Miter, true}, {LineJoin::Bevel, false}, {LineJoin::Round, false}};
  for (const Case& c : cases) {
    Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
      Pen pen;
      pen.width = 20;
      pen.join = c.join;
      Path p;
      p.AddLine({10, 50}, {50, 50});
      p.AddLine({50, 50}, {50, 90});
      g.DrawPath(pen, p);
    });
    SCOPED_TRACE(int(c.join));
    EXPECT_EQ(IsBlack(b, 58, 42), c.tip);
    EXPECT_TRUE(IsBlack(b, 50, 50));
  }
  // Round joins reach the circle's edge where bevels do not.
  Bitmap round = Draw(100, 100, [&](RecordingGraphics& g) {
    Pen pen;
    pen.width = 20;
    pen.join = LineJoin::Round;
    Path p;
    p.AddLine({10, 50}, {50, 50});
    p.AddLine({50, 50}, {50, 90});
    g.DrawPath(pen, p);
  });
  EXPECT_TRUE(IsBlack(round, 56, 44));
}

TEST(Playback, DashLengthsCountInPenWidthsButNeverBelowOneUnit) {
  // Width 4: a pattern of 2 on, 1 off means 8 pixels on, 4 off.
  Bitmap wide = Draw(100, 20, [&](RecordingGraphics& g) {
    Pen pen;
    pen.width = 4;
    pen.SetDashPattern({2, 1});
    g.DrawPath(pen, Line(0, 10, 100, 10));
  });
  for (int x : {1, 6, 13, 18}) EXPECT_TRUE(IsBlack(wide, x, 10)) << x;
  for (int x : {9, 10, 21, 22}) EXPECT_TRUE(IsWhite(wide, x, 10)) << x;
  // Width 0.5 under a scale of 4: the unit is one world unit (4 pixels), not half of one.
  Bitmap thin = Draw(100, 20, [&](RecordingGraphics& g) {
    g.ScaleWorldTransform(4, 4);
    Pen pen;
    pen.width = 0.5f;
    pen.SetDashPattern({3, 3});
    g.DrawPath(pen, Line(0, 2.5f, 25, 2.5f));
  });
  for (int x : {1, 6, 10, 25, 30}) EXPECT_TRUE(IsBlack(thin, x, 10)) << x;
  for (int x : {13, 18, 22}) EXPECT_TRUE(IsWhite(thin, x, 10)) << x;
  // A dash offset shifts the pattern along the line.
  Bitmap shifted = Draw(100, 20, [&](RecordingGraphics& g) {
    Pen pen;
    pen.width = 4;
    pen.SetDashPattern({2, 1});
    pen.dashOffset = 2;
    g.DrawPath(pen, Line(0, 10, 100, 10));
  });
  EXPECT_TRUE(IsWhite(shifted, 1, 10));
  EXPECT_TRUE(IsBlack(shifted, 6, 10));
}

TEST(Playback, PensNarrowerThanAPixelAreOneDevicePixelWide) {
  struct Case {
    float scale, width;
  } cases[] = {{10, 0}, {10, 0.05f}, {0.25f, 3.5f}, {0.25f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " width " << c.width);
    Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
      g.ScaleWorldTransform(c.scale, c.scale);
      Pen pen;
      pen.width = c.width;
      g.DrawPath(pen, Line(10 / c.scale, 50.5f / c.scale, 90 / c.scale, 50.5f / c.scale));
    });
    EXPECT_TRUE(IsBlack(b, 50, 50));
    EXPECT_TRUE(IsWhite(b, 50, 49));
    EXPECT_TRUE(IsWhite(b, 50, 51));
  }
  // Two pixels wide: drawn as wide as it is.
  Bitmap wide = Draw(100, 100, [&](RecordingGraphics& g) {
    g.ScaleWorldTransform(0.25f, 0.25f);
    Pen pen;
    pen.width = 8;
    g.DrawPath(pen, Line(40, 200, 360, 200));
  });
  EXPECT_TRUE(IsBlack(wide, 50, 49));
  EXPECT_TRUE(IsBlack(wide, 50, 50));
  EXPECT_TRUE(IsWhite(wide, 50, 51));
}

TEST(Playback, BezierFollowsTheCurve) {
  Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
    Pen pen;
    pen.width = 3;
    Path p;
    p.AddBezier({10, 90}, {10, 10}, {90, 10}, {90, 90});
    g.DrawPath(pen, p);
  });
  // The midpoint of this cubic is (50, 30); its chord is far below.
  EXPECT_TRUE(IsBlack(b, 50, 30));
  EXPECT_TRUE(IsWhite(b, 50, 50));
  EXPECT_TRUE(IsWhite(b, 50, 89));
}

TEST(Playback, ClipsReplaceAndIntersect) {
  Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
    g.SetClip(RectF{0, 0, 60, 100}, CombineMode::Replace);
    g.SetClip(RectF{40, 0, 60, 100}, CombineMode::Intersect);  // now x 40..60
    g.FillRectangle({kBlack}, {0, 0, 100, 50});
    g.SetClip(RectF{0, 50, 20, 50}, CombineMode::Replace);  // replaces both
    g.FillRectangle({kRed}, {0, 50, 100, 50});
    // A path clip (even-odd ring) intersected with a rectangle.
    g.SetClip(RectF{60, 50, 40, 50}, CombineMode::Replace);
    Path ring(FillMode::Alternate);
    ring.AddRectangle({60, 50, 40, 40});
    ring.AddRectangle({70, 60, 20, 20});
    g.SetClip(ring, CombineMode::Intersect);
    g.FillRectangle({kBlue}, {0, 0, 100, 100});
  });
  EXPECT_TRUE(IsWhite(b, 30, 25));
  EXPECT_TRUE(IsBlack(b, 50, 25));
  EXPECT_TRUE(IsWhite(b, 70, 25));
  EXPECT_EQ(Rgb(b, 10, 75), 0xFF0000u);
  EXPECT_TRUE(IsWhite(b, 30, 75));
  EXPECT_EQ(Rgb(b, 65, 55), 0x0000FFu);
  EXPECT_TRUE(IsWhite(b, 80, 70));  // the ring's hole
  EXPECT_TRUE(IsWhite(b, 80, 95));  // outside the ring
}

TEST(Playback, SaveRestoreCoversTransformAndClipButNotThePen) {
  Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
    const auto outer = g.Save();
    g.TranslateWorldTransform(50, 0);
    g.SetClip(RectF{0, 0, 10, 10}, CombineMode::Replace);
    g.Save();
    g.TranslateWorldTransform(0, 50);
    g.Restore(outer);  // drops the inner state too
    g.FillRectangle({kBlack}, {0, 0, 20, 20});
  });
  EXPECT_TRUE(IsBlack(b, 15, 15));
  EXPECT_TRUE(IsWhite(b, 55, 5));
  RecordingGraphics g(MetafileType::EmfPlusOnly, 10, 10);
  const auto token = g.Save();
  g.RotateWorldTransform(30);
  g.Restore(token);
  EXPECT_EQ(g.GetWorldTransform(), Matrix{});
}

TEST(Playback, WorldTransformsMultiplyInPrependOrder) {
  RecordingGraphics g(MetafileType::EmfPlusOnly, 10, 10);
  g.SetWorldTransform({1, 0, 0, -1, 0, 100});
  g.MultiplyWorldTransform(Matrix::Translation(10, 20), MatrixOrder::Prepend);
  double x = 0, y = 0;
  g.GetWorldTransform().Apply(x, y);
  EXPECT_DOUBLE_EQ(x, 10);
  EXPECT_DOUBLE_EQ(y, 80);  // translated first, then flipped
  g.MultiplyWorldTransform(Matrix::Scaling(2, 2), MatrixOrder::Append);
  x = 0, y = 0;
  g.GetWorldTransform().Apply(x, y);
  EXPECT_DOUBLE_EQ(x, 20);
  EXPECT_DOUBLE_EQ(y, 160);
}

TEST(Playback, ImageWithAlphaFactorAndVerticalFlip) {
  // Two rows: red on top in memory, blue below; flipped, blue becomes the top row.
  std::vector<uint32_t> rows = {kRed, kRed, kBlue, kBlue};
  const auto* bytes = reinterpret_cast<const uint8_t*>(rows.data());
  ImagePtr image = Image::FromArgbScanlines(2, 2, 8, bytes, 16, /*flipVertical=*/true);
  // An 8-bit bitmap's bytes taken for 32-bit lines would be read past their end: refused.
  EXPECT_THROW(Image::FromArgbScanlines(2, 2, 8, bytes, 12, false), EGraphicsError);
  // Packed pixels are taken over as they are, and only in the size they claim.
  vx::PixelBytes packed(16);
  std::memcpy(packed.data(), rows.data(), 16);
  const uint8_t* where = packed.data();
  EXPECT_THROW(Image::FromPixelBytes(2, 3, vx::PixelBytes(packed)), EGraphicsError);
  const ImagePtr taken = Image::FromPixelBytes(2, 2, std::move(packed));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(taken->Pixels().data()), where);
  EXPECT_EQ(taken->Pixels()[3], kBlue);
  Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
    g.SetInterpolationMode(InterpolationMode::NearestNeighbor);
    g.DrawImage(image, {50, 0, 50, 100}, {0, 0, 2, 2});
    ImageAttributes half{0.5f};
    g.DrawImage(image, {0, 0, 50, 100}, {0, 0, 2, 2}, &half);
  });
  EXPECT_EQ(Rgb(b, 75, 25), 0x0000FFu);
  EXPECT_EQ(Rgb(b, 75, 75), 0xFF0000u);
  // Half of each colour over white.
  const uint32_t halfBlue = Rgb(b, 25, 25), halfRed = Rgb(b, 25, 75);
  EXPECT_NEAR(int(halfBlue >> 16), 128, 2);
  EXPECT_EQ(halfBlue & 0xFF, 0xFFu);
  EXPECT_EQ(halfRed >> 16, 0xFFu);
  EXPECT_NEAR(int(halfRed & 0xFF), 128, 2);
}

TEST(Playback, ImagesFromBmpAndJpegBytes) {
  vx::BmpImage bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bitsPerPixel = 24;
  ASSERT_TRUE(bmp.Allocate());
  bmp.Row(0)[2] = 255;  // left pixel red, right pixel black
  ImagePtr fromBmp = Image::FromEncoded(vx::EncodeBmp(bmp));
  ASSERT_EQ(fromBmp->Width(), 2);
  std::vector<uint8_t> green(16 * 16 * 3);
  for (size_t i = 0; i < green.size(); i += 3) green[i + 1] = 200;  // blue, green, red
  ImagePtr jpeg = Image::FromEncoded(EncodeJpegBgr(green.data(), 16, 16, 48, 95, 72, 72));
  ASSERT_TRUE(jpeg->IsJpeg());
  Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
    g.SetInterpolationMode(InterpolationMode::NearestNeighbor);
    g.DrawImage(fromBmp, {0, 0, 100, 50}, {0, 0, 2, 1});
    g.DrawImage(jpeg, {0, 50, 100, 50}, {0, 0, 16, 16});
  });
  EXPECT_EQ(Rgb(b, 25, 25), 0xFF0000u);
  EXPECT_EQ(Rgb(b, 75, 25), 0x000000u);
  const uint32_t g = Rgb(b, 50, 75);
  EXPECT_NEAR(int((g >> 8) & 0xFF), 200, 4);
  EXPECT_LT(int(g >> 16), 8);
  EXPECT_THROW(Image::FromEncoded({'G', 'I', 'F', '8'}), EGraphicsError);
}

TEST(Playback, RotatedPlaybackTurnsClockwise) {
  // A black square in the top-left corner of a 40 × 20 frame.
  MetafilePtr mf = vxtest::Record(40, 20, [](RecordingGraphics& g) {
    g.FillRectangle({kBlack}, {0, 0, 10, 10});
  });
  struct Case {
    int rotation, w, h, x, y;  // where the square's centre lands
  } cases[] = {{0, 40, 20, 5, 5},     {90, 20, 40, 15, 5},  {-270, 20, 40, 15, 5},
               {180, 40, 20, 35, 15}, {270, 20, 40, 5, 35}, {-90, 20, 40, 5, 35}};
  for (const Case& c : cases) {
    Bitmap b = RenderMetafile(*mf, c.w, c.h, c.rotation);
    SCOPED_TRACE(c.rotation);
    EXPECT_TRUE(IsBlack(b, c.x, c.y));
    int black = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) black += IsBlack(b, x, y);
    EXPECT_EQ(black, 100);
  }
  Bitmap none = RenderMetafile(*mf, 40, 20, 45);
  EXPECT_TRUE(IsWhite(none, 5, 5));
}

TEST(Playback, PlaybackScalesTheFrameToTheTarget) {
  MetafilePtr mf = vxtest::Record(40, 20, [](RecordingGraphics& g) {
    g.FillRectangle({kBlack}, {0, 0, 10, 10});
  });
  Bitmap b = RenderMetafile(*mf, 80, 40);
  EXPECT_TRUE(IsBlack(b, 19, 19));
  EXPECT_TRUE(IsWhite(b, 21, 21));
}

TEST(Playback, BadOperationsSpoilOnlyThemselves) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
    g.FillPath({kRed}, Line(nan, 0, 50, 50));  // not a number
    g.Save();
    g.ScaleWorldTransform(0, 0);  // singular
    Pen pen;
    pen.width = 5;
    g.DrawPath(pen, Line(0, 0, 100, 100));
    g.FillRectangle({kRed}, {0, 0, 100, 100});
    g.DrawImage(Image::FromPixels(1, 1, {kRed}), {0, 0, 10, 10}, {0, 0, 1, 1});
    g.ResetWorldTransform();
    g.FillRectangle({kBlack}, {0, 0, 10, 10});
    const float inf = std::numeric_limits<float>::infinity();
    g.FillPath({kRed}, Line(0, 0, inf, 100));
    g.SetClip(Line(0, 0, inf, 100), CombineMode::Replace);  // ignored, so nothing is clipped
    // Far beyond what cairo can address, but crossing the page: the visible part is drawn.
    Path tri(FillMode::Winding);
    tri.AddLine({-1e8f, 60}, {1e8f, 60});
    tri.AddLine({1e8f, 60}, {1e8f, 70});
    tri.AddLine({1e8f, 70}, {-1e8f, 70});
    tri.CloseFigure();
    g.FillPath({kBlue}, tri);
    Pen wide;
    wide.width = 4;
    g.DrawPath(wide, Line(-5e7f, 90, 5e7f, 90));
    g.FillRectangle({kBlack}, {90, 0, 10, 10});
  });
  EXPECT_TRUE(IsBlack(b, 5, 5));
  EXPECT_TRUE(IsBlack(b, 95, 5));
  EXPECT_TRUE(IsWhite(b, 50, 30));
  EXPECT_EQ(Rgb(b, 50, 65), 0x0000FFu);
  EXPECT_TRUE(IsWhite(b, 50, 75));
  EXPECT_TRUE(IsBlack(b, 50, 90));
}

TEST(Playback, BitmapsBeyondCairosLimitAreDrawnInTiles) {
  constexpr int kWide = 40000;
  MetafilePtr mf = vxtest::Record(kWide, 4, [](RecordingGraphics& g) {
    g.FillRectangle({kBlack}, {16380, 0, 10, 4});
    g.FillRectangle({kRed}, {39990, 0, 10, 4});
  });
  Bitmap b = RenderMetafile(*mf, kWide, 4);
  EXPECT_TRUE(IsBlack(b, 16383, 1));
  EXPECT_TRUE(IsBlack(b, 16385, 2));
  EXPECT_EQ(Rgb(b, 39995, 3), 0xFF0000u);
  EXPECT_TRUE(IsWhite(b, 30000, 1));
}

TEST(Path, FiguresBoundsAndTransforms) {
  Path p;
  p.AddLine({1, 1}, {3, 1});
  p.AddLine({4, 2}, {5, 5});  // joins the open figure with a line to (4, 2)
  EXPECT_EQ(p.PointCount(), 4u);
  p.CloseFigure();
  p.AddLine({5, 5}, {5, 5});  // a new figure: a zero-length line keeps both points
  EXPECT_EQ(p.PointCount(), 6u);
  EXPECT_EQ(p.Types()[3], kPathLine | kPathCloseSubpath);
  p.Transform(Matrix::Scaling(1.5, -1));
  const RectI r = p.GetWorldBoundsI();
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, -5);
  EXPECT_EQ(r.width, 7);  // 1.5 .. 7.5 widened to whole units
  EXPECT_EQ(r.height, 4);
}

TEST(Playback, DashedLinesKeepSquareEndsWithRoundDashCaps) {
  // Square ends, round dash caps: 20 on, 10 off from x = 20 along y = 50, width 10.
  for (Argb color : {kBlack, Argb(0x80000000)}) {
    Bitmap b = Draw(100, 100, [&](RecordingGraphics& g) {
      Pen pen;
      pen.width = 10;
      pen.color = color;
      pen.SetLineCap(LineCap::Square, LineCap::Square, DashCap::Round);
      pen.SetDashPattern({2, 1});
      g.DrawPath(pen, Line(20, 50, 70, 50));  // dashes 20-40, 50-70 (ends on)
      Pen plain;
      plain.width = 4;
      g.DrawPath(plain, Line(10, 85, 90, 85));
    });
    SCOPED_TRACE(color);
    const uint32_t ink = Rgb(b, 30, 50);
    EXPECT_NE(ink, 0xFFFFFFu);
    EXPECT_EQ(Rgb(b, 16, 46), ink);   // the square start's corner
    EXPECT_EQ(Rgb(b, 73, 54), ink);   // the square end's corner
    EXPECT_TRUE(IsWhite(b, 44, 46));  // beyond the round cap of an inner dash end
    EXPECT_EQ(Rgb(b, 42, 50), ink);   // within that round cap
    EXPECT_EQ(Rgb(b, 17, 50), ink);   // the start cap drawn once: the same shade throughout
    // The next line's pen has no dashes.
    for (int x = 12; x < 88; ++x) EXPECT_TRUE(IsBlack(b, x, 85)) << x;
  }
}

TEST(Playback, ImagePartsCutInsidePixelsJoinUp) {
  // The header of a 3 × 1 straight-alpha image object, then its 12 pixel bytes in parts of 5,
  // 1 and 6 bytes (as another writer might split it).
  std::vector<uint8_t> object;
  auto put = [&object](uint32_t v) {
    for (int i = 0; i < 4; ++i) object.push_back(uint8_t(v >> (8 * i)));
  };
  put(0xDBC01002), put(1), put(3), put(1), put(12), put(0x0026200A), put(0);
  for (uint32_t p : {0xFFFF0000u, 0x80FF0000u, 0xFF00FF00u}) put(p);
  StreamedImage streamed;
  ASSERT_TRUE(StartStreamedImage(uint32_t(object.size()), object.data(), 28, streamed));
  ContinueStreamedImage(streamed, object.data() + 28, 5);
  ContinueStreamedImage(streamed, object.data() + 33, 1);
  ContinueStreamedImage(streamed, object.data() + 34, 6);
  cairo_surface_flush(streamed.surface.get());
  const auto* px =
      reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(streamed.surface.get()));
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[1], 0x80800000u);  // red at half alpha, premultiplied
  EXPECT_EQ(px[2], 0xFF00FF00u);
  // A header that promises another size than the object's is not streamed.
  EXPECT_FALSE(StartStreamedImage(uint32_t(object.size()) + 4, object.data(), 28, streamed));
}
