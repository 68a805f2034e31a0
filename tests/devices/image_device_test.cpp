// The image device: what a page's recording shows once played (clips, forms, opacity, the
// page's base transform), and how it hands paths, dashes and colours to the graphics layer.
#include "engine/devices/image_device.h"

#include <gtest/gtest.h>

#include "engine/base/platform_stream.h"
#include "engine/model/rect.h"
#include "engine/render/state.h"
#include "platform/graphics/metafile_player.h"
#include "render/trace_fixture.h"

namespace vx {
namespace {

using gfx::kPathBezier;
using gfx::kPathCloseSubpath;
using gfx::kPathLine;
using gfx::kPathStart;

// The first page of `pdf` recorded at 72 dpi (200 x 100 pixels for a OnePage page) and played.
gfx::Bitmap Render(const vxtest::OnePage& page) {
  auto doc = vxtest::LoadBytes(page.Build());
  gfx::MetafilePtr mf = doc->RecordPage(1, 72, 72, 0, true, true);
  EXPECT_TRUE(mf);
  if (!mf) return gfx::Bitmap(1, 1);
  EXPECT_EQ(mf->FrameWidth(), 200);
  EXPECT_EQ(mf->FrameHeight(), 100);
  return gfx::RenderMetafile(*mf, 200, 100);
}

gfx::Bitmap RenderContent(const std::string& content) {
  vxtest::OnePage p;
  p.streams = {content};
  return Render(p);
}

// The colour at PDF point (x, y) of a 200 x 100 page at 72 dpi, as 0xRRGGBB.
uint32_t At(const gfx::Bitmap& b, int x, int y) {
  return b.Pixel(x, 99 - y) & 0xFFFFFF;
}

TEST(ImageDevice, ClipsTakeThePathByTheirFillRule) {
  const char* triangle = "20 20 m 180 20 l 100 80 l h ";
  // Two squares drawn the same way round, one inside the other: the inner one is inside
  // under the nonzero rule only.
  const char* nested = "10 10 m 190 10 l 190 90 l 10 90 l h 60 30 m 140 30 l 140 70 l 60 70 l h ";
  struct Case {
    const char* path;
    const char* op;
    uint32_t inside, besideInside, outside;  // at (100, 40) or (100, 50), (25, 75), (5, 5)
  } cases[] = {
      {triangle, "W", 0x0000FF, 0xFFFFFF, 0xFFFFFF},
      {triangle, "W*", 0x0000FF, 0xFFFFFF, 0xFFFFFF},
      {nested, "W", 0x0000FF, 0x0000FF, 0xFFFFFF},
      {nested, "W*", 0xFFFFFF, 0x0000FF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + c.op);
    const gfx::Bitmap b =
        RenderContent(std::string("q ") + c.path + c.op + " n 0 0 1 rg 0 0 200 100 re f Q");
    EXPECT_EQ(At(b, 100, c.path == nested ? 50 : 40), c.inside);
    EXPECT_EQ(At(b, c.path == nested ? 30 : 25, 75), c.besideInside);
    EXPECT_EQ(At(b, 5, 5), c.outside);
  }
  // Clips intersect, and Q takes them away again.
  const gfx::Bitmap both = RenderContent(std::string("q ") + triangle + "W n 0 0 100 100 re W n " +
                                         "0 0 1 rg 0 0 200 100 re f Q 1 0 0 rg 0 90 10 10 re f");
  EXPECT_EQ(At(both, 60, 30), 0x0000FFu);
  EXPECT_EQ(At(both, 140, 30), 0xFFFFFFu);
  EXPECT_EQ(At(both, 5, 95), 0xFF0000u);
}

// The box clips in form space after /Matrix, within the clip in force, when it is an array of
// four numbers.
TEST(ImageDevice, FormBoxClipsWithinTheClipInForce) {
  struct Case {
    const char* bbox;
    const char* matrix;
    const char* page;
    uint32_t at5x5, at50x50, at150x50;
  } cases[] = {
      {"[0 0 100 100]", "", "/F Do", 0x0000FF, 0x0000FF, 0xFFFFFF},
      {"[10 10 100 100]", "", "/F Do", 0xFFFFFF, 0x0000FF, 0xFFFFFF},
      {"[100 100 10 0]", "", "/F Do", 0xFFFFFF, 0x0000FF, 0xFFFFFF},
      {"[0 0 100 100]", "/Matrix [2 0 0 1 0 0]", "/F Do", 0x0000FF, 0x0000FF, 0x0000FF},
      {"[10 10 100 100]", "", "q 0 0 40 100 re W n /F Do Q", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
      {"[10 10 100 100]", "", "q 30 0 200 100 re W n /F Do Q", 0xFFFFFF, 0x0000FF, 0xFFFFFF},
      {"[50 50 50 50]", "", "/F Do", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
      {"[0 0 100]", "", "/F Do", 0x0000FF, 0x0000FF, 0x0000FF},
      {"[0 0 (a) 100]", "", "/F Do", 0x0000FF, 0x0000FF, 0x0000FF},
      {"(box)", "", "/F Do", 0x0000FF, 0x0000FF, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bbox) + " " + c.matrix + " " + c.page);
    vxtest::OnePage p;
    p.streams = {c.page};
    p.resources = "<< /XObject << /F 20 0 R >> >>";
    p.objects[20] = vxtest::Stream(
        std::string("/Type /XObject /Subtype /Form /BBox ") + c.bbox + " " + c.matrix,
        "0 0 1 rg 0 0 200 100 re f");
    const gfx::Bitmap b = Render(p);
    EXPECT_EQ(At(b, 5, 5), c.at5x5);
    EXPECT_EQ(At(b, 50, 50), c.at50x50);
    EXPECT_EQ(At(b, 150, 50), c.at150x50);
  }
}

gfx::Bitmap RenderText(const std::string& content) {
  vxtest::OnePage p;
  p.streams = {content};
  p.resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  return Render(p);
}

// How dark row y is between x0 and x1, in whole black pixels.
double RowInk(const gfx::Bitmap& b, int y, int x0, int x1) {
  double ink = 0;
  for (int x = x0; x < x1; ++x) ink += (255 - (At(b, x, y) & 0xFF)) / 255.0;
  return ink;
}

// Render modes 4 to 7 clip what follows to the glyphs shown in the text object, from its ET to
// the Q that ends the enclosing save.
TEST(ImageDevice, ClippingTextModesClipToTheGlyphsAtTheEndOfTheTextObject) {
  const std::string text = "BT /F1 90 Tf 10 15 Td ";
  const std::string black = " 0 0 0 rg 0 0 200 100 re f";
  const gfx::Bitmap filled = RenderText(text + "(I) Tj ET");
  const double ink = RowInk(filled, 50, 0, 200);
  ASSERT_GT(ink, 4);
  struct Case {
    const char* what;
    std::string content;
    double rowInk;  // of row 50
  } cases[] = {
      {"mode 7", "q " + text + "7 Tr (I) Tj ET" + black + " Q", ink},
      {"mode 4 paints too", "q " + text + "4 Tr (I) Tj ET" + black + " Q", ink},
      {"glyphs of every show", "q " + text + "7 Tr (I) Tj 40 0 Td (I) Tj ET" + black + " Q",
       2 * ink},
      {"a glyph without an outline clips everything", "q " + text + "7 Tr ( ) Tj ET" + black + " Q",
       0},
      {"no glyph shown: no clip", "q " + text + "7 Tr ET" + black + " Q", 200},
      {"no ET: no clip", "q " + text + "7 Tr (I) Tj BT ET" + black + " Q", 200},
      {"Q ends the clip", "q " + text + "7 Tr (I) Tj ET Q" + black, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(RowInk(RenderText(c.content), 50, 0, 200), c.rowInk, 1.0);
  }
}

// Stroked text uses the state's pen in user space, whatever the text matrix, and leaves the
// pen as it was.
TEST(ImageDevice, StrokedTextKeepsTheLineWidthInUserSpace) {
  const std::string glyph = "BT /F1 1 Tf 90 0 0 90 10 15 Tm (I) Tj ET";
  const double stem = RowInk(RenderText(glyph), 50, 0, 100);
  ASSERT_GT(stem, 4);
  // Two edges one unit wide each, not a tenth of the text matrix's 90.
  const gfx::Bitmap stroked = RenderText("1 w 1 Tr " + glyph);
  EXPECT_NEAR(RowInk(stroked, 50, 0, 100), 2, 0.6);
  // Mode 2 fills and strokes: the stem grows by a line width.
  EXPECT_NEAR(RowInk(RenderText("3 w 2 Tr " + glyph), 50, 0, 100), stem + 3, 1.0);
  const gfx::Bitmap after = RenderText("10 w 1 Tr " + glyph + " 150 0 m 150 100 l S");
  EXPECT_NEAR(RowInk(after, 50, 120, 200), 10, 0.6);
}

TEST(ImageDevice, FormMatrixPlacesTheFormAndItsSavesEndWithIt) {
  vxtest::OnePage p;
  // The form leaves a q open and scales; the page's later fill is unaffected.
  p.streams = {"/F Do 1 0 0 rg 150 10 20 20 re f"};
  p.resources = "<< /XObject << /F 20 0 R >> >>";
  p.objects[20] =
      vxtest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 20 30]",
                     "q 0.5 0 0 0.5 0 0 cm 0 0 1 rg 0 0 40 40 re f");
  const gfx::Bitmap b = Render(p);
  EXPECT_EQ(At(b, 25, 35), 0x0000FFu);  // (0..20) moved by (20, 30)
  EXPECT_EQ(At(b, 45, 55), 0xFFFFFFu);
  EXPECT_EQ(At(b, 160, 20), 0xFF0000u);
}

TEST(ImageDevice, OpacitiesMixWithWhatIsBelow) {
  vxtest::OnePage p;
  p.streams = {"/G gs 1 0 0 rg 0 0 100 100 re f 0 0 1 RG 20 w 150 0 m 150 100 l S"};
  p.resources = "<< /ExtGState << /G << /ca 0.5 /CA 2 >> >> >>";
  const gfx::Bitmap b = Render(p);
  const uint32_t half = At(b, 50, 50);
  EXPECT_EQ(half >> 16, 0xFFu);
  EXPECT_NEAR(int(half & 0xFF), 128, 2);
  EXPECT_EQ(At(b, 150, 50), 0x0000FFu);  // an opacity above 1 counts as 1
}

TEST(ImageDevice, PageWithoutContentsIsNotRecorded) {
  vxtest::OnePage p;
  p.contents = "null";
  auto doc = vxtest::LoadBytes(p.Build());
  EXPECT_FALSE(doc->RecordPage(1, 72, 72, 0, true, true));
  TMemoryStream s;
  doc->RecordPage(s, 1, 72, 72, 0, true, true);
  EXPECT_EQ(s.GetSize(), 0);
}

TEST(ImageDevice, RecordingGoesToTheOutputStreamAsAnEmfFile) {
  vxtest::OnePage p;
  p.streams = {"0 0 1 rg 10 10 20 20 re f"};
  auto doc = vxtest::LoadBytes(p.Build());
  TMemoryStream s;
  doc->RecordPage(s, 1, 150, 150, 0, true, true);
  EXPECT_EQ(s.GetPosition(), 0);
  const auto mf = gfx::Metafile::FromBytes(s.Bytes());
  EXPECT_NEAR(mf->FrameWidth(), 200 * 150 / 72.0, 0.5);
  EXPECT_NEAR(mf->FrameHeight(), 100 * 150 / 72.0, 0.5);
}

// A device with its graphics in reach, on a 200 x 100 point page at 72 dpi.
class OpenDevice : public TvxPDImageDevice {
 public:
  OpenDevice() : TvxPDImageDevice(nullptr, true, false, true), box_(0, 0, 200, 100) {
    state = TvxPDState::Create(0, 72, 72, &box_);
  }
  using TvxPDImageDevice::Graphics;
  using TvxPDImageDevice::StrokePen;
  std::unique_ptr<TvxPDState> state;

 private:
  TvxPDRect box_;
};

TEST(ImageDevice, BaseTransformFlipsThePageAndAnnotationsStartFromIt) {
  OpenDevice d;
  d.BeginPage(1, d.state.get());
  const gfx::Matrix base = d.Graphics()->GetWorldTransform();
  EXPECT_EQ(base, (gfx::Matrix{1, 0, 0, 1, 0, 100}));
  d.SaveState(d.state.get());
  d.UpdateMatrix(d.state.get(), TvxPDMatrix{2, 0, 0, 2, 10, 20});
  EXPECT_EQ(d.Graphics()->GetWorldTransform(), (gfx::Matrix{2, 0, 0, 2, 10, 80}));
  d.SaveState(d.state.get());
  d.UpdateMatrix(d.state.get(), TvxPDMatrix{0.5, 0, 0, 0.5, 0, 0});
  // Two saves left open: the appearance restores both.
  d.BeginAnnotationAppearance(d.state.get());
  EXPECT_EQ(d.Graphics()->GetWorldTransform(), base);
  d.EndPage();
  EXPECT_FALSE(d.Graphics());
  ASSERT_TRUE(d.GetMetafile());
}

TEST(ImageDevice, NegativePageSizeMakesAPositiveFrame) {
  OpenDevice d;
  d.state->SetPageWidth(-120);
  d.BeginPage(1, d.state.get());
  EXPECT_EQ(d.state->GetPageWidth(), -120);  // the interpreter's state is only read
  d.EndPage();
  EXPECT_EQ(d.GetMetafile()->FrameWidth(), 120);
}

TEST(ImageDevice, PathsKeepTheirSegmentsAndOnlyTheLastFigureCloses) {
  struct Case {
    const char* name;
    void (*build)(TvxPDState&);
    std::vector<uint8_t> types;
  } cases[] = {
      {"one line", [](TvxPDState& s) { s.MoveTo(0, 0), s.LineTo(10, 0); }, {kPathStart, kPathLine}},
      {"m h",
       [](TvxPDState& s) { s.MoveTo(5, 5), s.ClosePath(); },
       {kPathStart, kPathLine | kPathCloseSubpath}},
      {"curve",
       [](TvxPDState& s) { s.MoveTo(0, 0), s.CurveTo(1, 2, 3, 4, 5, 6); },
       {kPathStart, kPathBezier, kPathBezier, kPathBezier}},
      {"closed then open",
       [](TvxPDState& s) {
         s.MoveTo(0, 0), s.LineTo(10, 0), s.LineTo(10, 10), s.ClosePath();
         s.MoveTo(20, 20), s.LineTo(30, 20);
       },
       {kPathStart, kPathLine, kPathLine, kPathLine, kPathStart, kPathLine}},
  };
  for (const Case& c : cases) {
    OpenDevice d;
    c.build(*d.state);
    const gfx::Path path = TvxPDImageDevice::BuildPath(*d.state, gfx::FillMode::Winding);
    EXPECT_EQ(path.Types(), c.types) << c.name;
  }
  OpenDevice d;
  d.state->MoveTo(5, 5);
  d.state->ClosePath();
  const gfx::Path zero = TvxPDImageDevice::BuildPath(*d.state, gfx::FillMode::Winding);
  ASSERT_EQ(zero.PointCount(), 2u);
  EXPECT_EQ(zero.Points()[1].x, 5);
  EXPECT_EQ(zero.Points()[1].y, -5);  // y handed over negated
}

TEST(ImageDevice, DashesAreMeasuredInLineWidthsOnceTheLineIsWide) {
  struct Case {
    TvxDashArray dash;
    double width, phase;
    std::vector<float> lengths;
    float offset;
  } cases[] = {
      {{3}, 0.5, 0, {3, 3}, 0},
      {{3, 0}, 1, 1, {3, 0.1f}, 1},
      {{8, 4}, 4, 2, {2, 1}, 0.5f},
      {{4, 2, 1}, 2, 0, {2, 1, 0.5f, 2, 1, 0.5f}, 0},
  };
  for (const Case& c : cases) {
    OpenDevice d;
    d.state->SetLineDash(c.dash, c.phase);
    d.state->SetLineWidth(c.width);
    d.ApplyDashPattern(*d.state);
    EXPECT_EQ(d.StrokePen().dashStyle, gfx::DashStyle::Custom);
    EXPECT_EQ(d.StrokePen().dashes, c.lengths);
    EXPECT_EQ(d.StrokePen().dashOffset, c.offset);
  }
  OpenDevice d;
  d.ApplyDashPattern(*d.state);
  EXPECT_EQ(d.StrokePen().dashStyle, gfx::DashStyle::Solid);
}

TEST(ImageDevice, ColourBytesAndOpacitiesAreClamped) {
  struct Case {
    int32_t component;
    uint8_t byte;
  } bytes[] = {{0, 0},        {0x10000, 255},   {0x8000, 128}, {0x20000, 255},
               {-0x10000, 0}, {INT32_MAX, 255}, {INT32_MIN, 0}};
  for (const Case& c : bytes) EXPECT_EQ(TvxPDImageDevice::ComponentToByte(c.component), c.byte);
  EXPECT_EQ(TvxPDImageDevice::OpacityToAlpha(0.5), 127.5);
  EXPECT_EQ(TvxPDImageDevice::OpacityToAlpha(3), 255);
  EXPECT_EQ(TvxPDImageDevice::OpacityToAlpha(-1), 0);
  EXPECT_EQ(TvxPDImageDevice::OpacityToAlpha(std::nan("")), 255);
}

TEST(ImageDevice, PenFollowsCapsJoinsAndWidths) {
  OpenDevice d;
  d.BeginPage(1, d.state.get());
  d.state->SetLineCap(2);
  d.state->SetLineJoin(1);
  d.state->SetLineWidth(3);
  d.state->SetMiterLimit(4);
  d.UpdateAll(d.state.get());
  d.UpdateLineWidth(d.state.get());
  EXPECT_EQ(d.StrokePen().startCap, gfx::LineCap::Square);
  EXPECT_EQ(d.StrokePen().dashCap, gfx::DashCap::Round);
  EXPECT_EQ(d.StrokePen().join, gfx::LineJoin::Round);
  EXPECT_EQ(d.StrokePen().width, 3);
  EXPECT_EQ(d.StrokePen().miterLimit, 4);
  d.state->SetLineCap(7);  // unknown values change nothing
  d.UpdateLineCap(d.state.get());
  EXPECT_EQ(d.StrokePen().startCap, gfx::LineCap::Square);
  d.EndPage();
}

}  // namespace
}  // namespace vx
