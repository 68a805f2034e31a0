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

TEST(ImageDevice, NonZeroClipsTakeTheBoundingBoxEvenOddClipsTakeThePath) {
  const char* triangle = "20 20 m 180 20 l 100 80 l h ";
  const gfx::Bitmap w =
      RenderContent(std::string("q ") + triangle + "W n 0 0 1 rg 0 0 200 100 re f Q");
  const gfx::Bitmap eo =
      RenderContent(std::string("q ") + triangle + "W* n 0 0 1 rg 0 0 200 100 re f Q");
  // Inside the triangle, inside its box only, outside both.
  EXPECT_EQ(At(w, 100, 40), 0x0000FFu);
  EXPECT_EQ(At(w, 25, 75), 0x0000FFu);
  EXPECT_EQ(At(w, 10, 10), 0xFFFFFFu);
  EXPECT_EQ(At(eo, 100, 40), 0x0000FFu);
  EXPECT_EQ(At(eo, 25, 75), 0xFFFFFFu);
  EXPECT_EQ(At(eo, 10, 10), 0xFFFFFFu);
  // Q takes the clip away again.
  const gfx::Bitmap after =
      RenderContent(std::string("q ") + triangle + "W n Q 0 0 1 rg 0 0 200 100 re f");
  EXPECT_EQ(At(after, 10, 10), 0x0000FFu);
}

TEST(ImageDevice, FormBoxClipsOnlyWhenItsLeftAndBottomAreAboveZero) {
  struct Case {
    const char* bbox;
    uint32_t at5x5, at50x50, at150x50;
  } cases[] = {
      {"[0 0 100 100]", 0x0000FF, 0x0000FF, 0x0000FF},
      {"[10 10 100 100]", 0xFFFFFF, 0x0000FF, 0xFFFFFF},
      {"[10 0 100 100]", 0x0000FF, 0x0000FF, 0x0000FF},
  };
  for (const Case& c : cases) {
    vxtest::OnePage p;
    p.streams = {"/F Do"};
    p.resources = "<< /XObject << /F 20 0 R >> >>";
    p.objects[20] = vxtest::Stream(std::string("/Type /XObject /Subtype /Form /BBox ") + c.bbox,
                                   "0 0 1 rg 0 0 200 100 re f");
    const gfx::Bitmap b = Render(p);
    EXPECT_EQ(At(b, 5, 5), c.at5x5) << c.bbox;
    EXPECT_EQ(At(b, 50, 50), c.at50x50) << c.bbox;
    EXPECT_EQ(At(b, 150, 50), c.at150x50) << c.bbox;
  }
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
  EXPECT_EQ(d.state->GetPageWidth(), 120);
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
