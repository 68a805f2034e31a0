// A page played in bands on several threads gives the pixels of the whole page played at once,
// within a level or two of antialiasing, in whichever order the bands are taken; the writers
// stream them; files are complete or absent.
#include "platform/graphics/banded_playback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <thread>

#include "engine/base/exceptions.h"
#include "platform/drawing_test_support.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/file_output.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_writers.h"
#include "platform/graphics/page_survey.h"
#include "support/pixel_bound.h"
#include "support/temp_dir.h"

using namespace vx::gfx;

namespace {

constexpr int kFrameW = 240, kFrameH = 320;

// Straight-alpha pixels: a colour ramp whose alpha falls off towards one corner.
ImagePtr TranslucentImage(int w, int h) {
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] = uint32_t(255 - (x + y) * 200 / (w + h)) << 24 |
                                  uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x40;
  return Image::FromPixels(w, h, std::move(pixels));
}

// An ellipse in the box as four Béziers, a figure of its own.
void AddEllipse(Path& path, float x, float y, float w, float h) {
  const float k = 0.5523f, cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
  path.StartFigure();
  path.AddBezier({cx + rx, cy}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
  path.AddBezier({cx, cy + ry}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
  path.AddBezier({cx - rx, cy}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
  path.AddBezier({cx, cy - ry}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
  path.CloseFigure();
}

// What a page holds where bands meet: small glyph-like outlines at fractional positions (the
// mask cache's path), large antialiased and translucent fills, wide, dashed and hairline
// strokes, clips by rectangle and by path, and images drawn turned.
MetafilePtr BusyPage(bool playedOnly) {
  return vxtest::Record(
      kFrameW, kFrameH,
      [](RecordingGraphics& g) {
        for (int i = 0; i < 120; ++i) {
          g.ResetWorldTransform();
          g.TranslateWorldTransform(7 + (i % 12) * 19.37, 5 + (i / 12) * 31.13);
          g.ScaleWorldTransform(0.35 + (i % 5) * 0.05, 0.35 + (i % 5) * 0.05);
          g.FillPath({0xFF000000u | uint32_t(i) * 0x020305u},
                     vxtest::Star(i % 2 ? FillMode::Winding : FillMode::Alternate, 10, 10, 10));
        }
        g.ResetWorldTransform();
        Path disc(FillMode::Winding);
        AddEllipse(disc, 30.3f, 40.7f, 170.2f, 190.9f);
        g.FillPath({0x8033AA66u}, disc);
        Pen wide;
        wide.width = 5.5f;
        wide.color = 0xC0203080u;
        wide.SetLineCap(LineCap::Round, LineCap::Square, DashCap::Round);
        g.DrawPath(wide, vxtest::Star(FillMode::Winding, 120, 160, 110));
        Pen dashed;
        dashed.width = 1.7f;
        dashed.dashStyle = DashStyle::Custom;
        dashed.dashes = {2.5f, 1.5f};
        Path diagonal;
        diagonal.AddLine({3.3f, 2.1f}, {236.6f, 317.4f});
        g.DrawPath(dashed, diagonal);
        Pen hairline;
        hairline.width = 0;
        Path across;
        across.AddBezier({0, 100.5f}, {80, 20}, {160, 300}, {240, 150.25f});
        g.DrawPath(hairline, across);
        // A long polyline in an opaque colour, round-joined, over most of the page: the bands
        // share its coverage at the larger scales.
        Pen series;
        series.width = 1.3f;
        series.join = LineJoin::Round;
        series.color = 0xFF8030C0u;
        Path zigzag;
        for (int i = 0; i < 24; ++i)
          zigzag.AddLine({5.3f + i * 9.7f, 20.4f + (i % 2) * 260.6f},
                         {15.0f + i * 9.7f, 20.4f + ((i + 1) % 2) * 260.6f});
        g.DrawPath(series, zigzag);
        // A clip of rectangles with a hole (a chart's legend left out), cutting a fill.
        const auto framedState = g.Save();
        Path framed(FillMode::Alternate);
        framed.AddRectangle({20.3f, 250.6f, 200.2f, 60.1f});
        framed.AddRectangle({60.7f, 260.2f, 50.5f, 30.3f});
        g.SetClip(framed, CombineMode::Replace);
        g.FillPath({0xC0A04010u}, vxtest::Star(FillMode::Winding, 120, 280, 60));
        g.Restore(framedState);
        const auto state = g.Save();
        Path ring(FillMode::Alternate);
        AddEllipse(ring, 60.5f, 150.25f, 120, 120);
        AddEllipse(ring, 90.5f, 180.25f, 60, 60);
        g.SetClip(ring, CombineMode::Replace);
        g.SetClip(RectF{50.6f, 140.2f, 130.1f, 100.7f}, CombineMode::Intersect);
        // Drawings the clip cuts, reaching over several bands.
        g.FillPath({0xFF2060A0u}, vxtest::Star(FillMode::Winding, 110, 190, 80));
        g.DrawPath(wide, vxtest::Star(FillMode::Alternate, 100, 200, 70));
        g.RotateWorldTransform(17);
        g.DrawImage(TranslucentImage(97, 61), {70.2f, 120.7f, 150.1f, 110.3f}, {0, 0, 97, 61});
        g.Restore(state);
        g.TranslateWorldTransform(160.4, 230.6);
        g.RotateWorldTransform(-31);
        g.DrawImage(TranslucentImage(40, 90), {0, 0, 70.5f, 80.25f}, {0, 0, 40, 90});
      },
      /*antialias=*/true, MetafileType::EmfPlusDual, playedOnly);
}

// Every row of a source, asked in its order, as one bitmap.
Bitmap Gather(RowSource& rows, BandedRows::Order order) {
  Bitmap out(rows.Width(), rows.Height());
  for (int i = 0; i < rows.Height(); ++i) {
    const int y = order == BandedRows::Order::TopDown ? i : rows.Height() - 1 - i;
    std::memcpy(out.Data() + out.Stride() * y, rows.Row(y), size_t(out.Stride()));
  }
  return out;
}

int FirstDifferentRow(const Bitmap& a, const Bitmap& b) {
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), size_t(a.Stride())) != 0) return y;
  return -1;
}

// Band buffers are handed out several to a mapping: each must be wholly its own, however its
// size falls on the system's pages, and given back and taken again without harm, a buffer of
// another size letting those kept go.
TEST(BandBuffers, BuffersSharingAMappingAreEachWhollyTheirOwn) {
  for (size_t bytes : {size_t{387600}, size_t{4096}, size_t{1} << 20, size_t{3} << 20}) {
    SCOPED_TRACE(bytes);
    BandBuffers pool;
    std::vector<BandBuffer> taken;
    for (int i = 0; i < 12; ++i) {
      taken.push_back(pool.Take(bytes));
      std::memset(taken.back().get(), i + 1, bytes);
    }
    for (int i = 0; i < 12; ++i) {
      const uint8_t* b = taken[size_t(i)].get();
      EXPECT_EQ(b[0], i + 1);
      EXPECT_EQ(b[bytes - 1], i + 1);
    }
    for (BandBuffer& b : taken) pool.Give(std::move(b), bytes);
    taken.clear();
    BandBuffer again = pool.Take(bytes);
    std::memset(again.get(), 0x7F, bytes);
    pool.Give(std::move(again), bytes);
    BandBuffer other = pool.Take(bytes + 100);
    std::memset(other.get(), 0x11, bytes + 100);
    pool.Release();
  }
}

TEST(BandedPlayback, BandsKeepToTheWholePagesPixelsAtEveryScaleAndTurn) {
  // The recording as the component plays it (known images) and as read back from a file.
  for (bool playedOnly : {true, false}) {
    const MetafilePtr page = BusyPage(playedOnly);
    for (int dpi : {72, 150, 300}) {
      for (int rotation : {0, 90, 180, 270, -90}) {
        const bool turned = rotation % 180 != 0;
        const int w = int(std::lround((turned ? kFrameH : kFrameW) * dpi / 72.0));
        const int h = int(std::lround((turned ? kFrameW : kFrameH) * dpi / 72.0));
        const Bitmap whole = RenderMetafile(*page, w, h, rotation);
        const std::string what = "dpi " + std::to_string(dpi) + " rotation " +
                                 std::to_string(rotation) + (playedOnly ? " known" : " file");
        Bitmap together(w, h);
        PlayMetafileBanded(*page, together, rotation, {}, 3);
        EXPECT_PRED_FORMAT2(vxtest::WithinBandBound, whole, together) << what;
        for (auto order : {BandedRows::Order::TopDown, BandedRows::Order::BottomUp}) {
          for (int threads : {1, 4}) {
            BandedRows rows(page, w, h, rotation, {}, order, threads);
            EXPECT_PRED_FORMAT2(vxtest::WithinBandBound, whole, Gather(rows, order))
                << what << " threads " << threads << " order " << int(order);
          }
        }
      }
    }
  }
}

TEST(BandedPlayback, WithoutTheGlyphCacheBandsStillMatch) {
  const MetafilePtr page = BusyPage(true);
  const PlaybackOptions plain{false};
  const Bitmap whole = RenderMetafile(*page, 500, 667, 0, plain);
  BandedRows rows(page, 500, 667, 0, plain, BandedRows::Order::BottomUp, 8);
  EXPECT_PRED_FORMAT2(vxtest::WithinBandBound, whole, Gather(rows, BandedRows::Order::BottomUp));
}

// A figure as a TeX graphics package draws one: a grid of small quadrilaterals, each filled
// translucent and stroked with round joins, 40 to a row of the frame from `top` down.
void DrawQuadrilateralGrid(RecordingGraphics& g, int count, float top) {
  Pen pen;
  pen.width = 1.2f;
  pen.join = LineJoin::Round;
  pen.color = 0xFF202020u;
  for (int i = 0; i < count; ++i) {
    const float x = 10 + (i % 40) * 5.5f, y = top + (i / 40) * 4.5f;
    const PointF corners[] = {
        {x, y}, {x + 5.2f, y + 0.7f}, {x + 5.6f, y + 4.6f}, {x + 0.3f, y + 4.1f}};
    Path quad(FillMode::Alternate);
    for (int k = 0; k < 3; ++k) quad.AddLine(corners[k], corners[k + 1]);
    quad.CloseFigure();
    g.FillPath({0xBF3080C0u + uint32_t(i) * 0x000101u}, quad);
    g.DrawPath(pen, quad);
  }
}

// The page played band by band, one band after the other, at each resolution and band height:
// the whole page's rows, within the bound.
void ExpectBandsGiveTheWholePage(const Metafile& page, std::initializer_list<int> dpis,
                                 std::initializer_list<int> heights) {
  for (int dpi : dpis) {
    const int w = kFrameW * dpi / 72, h = kFrameH * dpi / 72;
    const Bitmap whole = RenderMetafile(page, w, h, 0);
    for (int bandRows : heights) {
      Bitmap banded(w, h);
      BandShare share(bandRows);
      for (int top = 0; top < h; top += bandRows)
        PlayMetafileRows(page, w, h, 0, top, bandRows, banded.Data() + banded.Stride() * top,
                         banded.Stride(), {}, &share);
      EXPECT_PRED_FORMAT2(vxtest::WithinBandBound, whole, banded)
          << "dpi " << dpi << " rows " << bandRows;
    }
  }
}

// A drawing shared by the bands it reaches is made once, freed once every band that asks for it
// has it, made again for a band beyond those (never kept), and declined beyond the memory the
// shared drawings may hold, so that each band draws it itself.
TEST(BandShare, ADrawingIsMadeOnceForTheBandsThatAskForIt) {
  BandShare share(10);
  int draws = 0;
  const auto draw = [&draws](uint8_t* pixels) {
    ++draws;
    pixels[0] = 7;
  };
  // Rows [5, 35) reach bands 0 to 3, of which band 2 passes the drawing over.
  const auto asks = [](int top, int) { return top != 20; };
  std::weak_ptr<uint8_t[]> first;
  for (int band : {0, 1, 3}) {
    const auto layer =
        share.Layer(1, 0, 5, 4, 35, 4 * 30 * 4, asks, BandShare::LayerKind::Drawing, draw);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer[0], 7);
    if (band == 0) first = layer;
  }
  EXPECT_EQ(draws, 1);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(share.Layer(1, 0, 5, 4, 35, 4 * 30 * 4, asks, BandShare::LayerKind::Drawing, draw)[0],
            7);
  EXPECT_EQ(draws, 2);
  // 32 MiB at once.
  EXPECT_FALSE(share.Layer(2, 0, 0, 4096, 2048, size_t{32} << 20, nullptr,
                           BandShare::LayerKind::Drawing, draw));
  EXPECT_EQ(draws, 2);
}

// Outlines stroked as a PDF page strokes them (thin pens, miter joins, curves, the page's y
// turned upwards), cut by band edges at many heights: each band keeps to the whole page's rows,
// though cairo's stroker leaves out the curves beyond the rows it draws on and simplifies the
// rest differently.
TEST(BandedPlayback, StrokesCutByBandEdgesKeepToTheWholePagesPixels) {
  const MetafilePtr page = vxtest::Record(
      kFrameW, kFrameH,
      [](RecordingGraphics& g) {
        g.ScaleWorldTransform(1, -1);
        g.TranslateWorldTransform(0, -kFrameH);
        uint32_t seed = 1;
        const auto random = [&seed] {
          seed = seed * 1103515245u + 12345u;
          return double((seed >> 8) & 0xFFFFFF) / 0x1000000;
        };
        for (int i = 0; i < 160; ++i) {
          const double cx = 15 + (i % 10) * 22.3, cy = 12 + (i / 10) * 19.4;
          const double radius = 6 + random() * 8;
          Pen pen;
          pen.width = i % 9 == 0 ? 0 : 0.3f + (i % 3) * 0.25f;
          pen.miterLimit = 4;
          pen.color = 0xFF000000u | uint32_t(i) * 0x030507u;
          // A wavy outline of sixteen curves, its control points a little astray, as a glyph's.
          const auto at = [&](double t, double r) {
            return PointF{float(cx + r * std::cos(t)), float(cy + r * std::sin(t))};
          };
          const auto r = [&](double t) { return radius * (0.7 + 0.3 * std::sin(5 * t + i)); };
          Path outline(FillMode::Winding);
          outline.StartFigure();
          for (int k = 0; k < 16; ++k) {
            const double t0 = 2 * M_PI * k / 16, t1 = 2 * M_PI * (k + 1) / 16;
            outline.AddBezier(at(t0, r(t0)), at(t0 + 0.1, r(t0) + (random() - 0.5) * 2),
                              at(t1 - 0.1, r(t1) + (random() - 0.5) * 2), at(t1, r(t1)));
          }
          outline.CloseFigure();
          g.DrawPath(pen, outline);
        }
      },
      /*antialias=*/true, MetafileType::EmfPlusOnly, true);
  ExpectBandsGiveTheWholePage(*page, {150, 300}, {7, 16, 41, 64});
}

// A figure of small translucent quadrilaterals stroked with round joins, as a TeX graphics
// package draws one, and large round-joined strokes, cut by band edges at many heights: each
// band draws the strokes reaching it onto its rows and a few beyond, and keeps to the whole
// page's rows.
TEST(BandedPlayback, RoundJoinedStrokesReachingPastBandsKeepToTheWholePagesPixels) {
  const MetafilePtr page = vxtest::Record(
      kFrameW, kFrameH,
      [](RecordingGraphics& g) {
        DrawQuadrilateralGrid(g, 400, 60.3f);
        Pen wide;
        wide.width = 4.5f;
        wide.join = LineJoin::Round;
        wide.color = 0xA0A03020u;
        g.DrawPath(wide, vxtest::Star(FillMode::Winding, 120, 160, 150));
      },
      /*antialias=*/true, MetafileType::EmfPlusOnly, true);
  ExpectBandsGiveTheWholePage(*page, {150, 300}, {7, 28, 64});
}

// Drawings reaching far beyond a clip, whose edges fall at fractions of a pixel next to band
// edges: the bands beyond the clip's rows leave them out, the others keep to the whole page's
// rows.
TEST(BandedPlayback, BandsBeyondTheClipKeepToTheWholePagesPixels) {
  const MetafilePtr page = vxtest::Record(
      kFrameW, kFrameH,
      [](RecordingGraphics& g) {
        Pen wide;
        wide.width = 6.5f;
        wide.color = 0xC0205080u;
        for (int i = 0; i < 6; ++i) {
          const auto state = g.Save();
          const float top = 9.83f + i * 51.37f;
          g.SetClip(RectF{12.4f + i * 3.1f, top, 150.2f, 7.71f + i * 4.3f}, CombineMode::Replace);
          if (i % 2) {
            Path wedge(FillMode::Winding);
            AddEllipse(wedge, 20.5f, top - 30.25f, 130, 60);
            g.SetClip(wedge, CombineMode::Intersect);
          }
          g.RotateWorldTransform(7.0f * i);
          g.FillPath({0xFF3070B0u - uint32_t(i) * 0x101010u},
                     vxtest::Star(FillMode::Winding, 120, 160, 300));
          g.DrawPath(wide, vxtest::Star(FillMode::Alternate, 100, 150, 200));
          g.DrawImage(TranslucentImage(30, 50), {20.5f, -10.25f, 200, 330}, {0, 0, 30, 50});
          g.Restore(state);
        }
      },
      /*antialias=*/true, MetafileType::EmfPlusOnly, true);
  ExpectBandsGiveTheWholePage(*page, {72, 150}, {5, 16, 29});
}

// Images held as gray levels (one-bit scans) draw the pixels the 32-bit images of the same grays
// draw, and images held as stencil bits (image masks) those of the 32-bit images of their paint
// and of nothing, whole or in bands: scaled down and up in strips, turned, flipped, clipped by a
// path (which cairo draws, from the levels spread), one image drawn both ways on a page, and one
// too large to spread whole drawn small (sampled in strips however few pixels it reaches).
TEST(BandedPlayback, ImagesHeldAsGrayLevelsOrStencilBitsDrawAsTheirPixels) {
  const auto held = [](int w, int h, uint32_t seed, bool asHeld, bool stencil) {
    const int stride = stencil ? (w + 31) / 32 * 4 : (w + 3) / 4 * 4;
    vx::PixelBytes levels(size_t(stride) * h, stencil ? 0 : 0x33);
    std::vector<uint32_t> pixels(size_t(w) * h);
    constexpr uint32_t kPaint = 0xFF204080u;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1103515245u + 12345u;
        // Mostly black and white, as a scan's levels, with some grays between.
        const uint8_t level = (seed >> 16) % 5 == 0 ? uint8_t(seed >> 8)
                              : (seed >> 20) % 2    ? 255
                                                    : 0;
        if (stencil) {
          const bool set = level < 128;
          if (set) levels[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
          pixels[size_t(y) * w + x] = set ? kPaint : 0x00FFFFFFu;
        } else {
          levels[size_t(y) * stride + x] = level;
          pixels[size_t(y) * w + x] = 0xFF000000u | level * 0x010101u;
        }
      }
    if (!asHeld) return Image::FromPixels(w, h, std::move(pixels));
    return stencil ? Image::FromStencilBits(w, h, stride, std::move(levels), kPaint)
                   : Image::FromGrayBytes(w, h, stride, std::move(levels));
  };
  const auto page = [&](bool asHeld, bool stencil, bool playedOnly) {
    const ImagePtr scan = held(601, 803, 1, asHeld, stencil),
                   small = held(45, 31, 2, asHeld, stencil);
    // Large enough to be sampled in strips however small it is drawn.
    const ImagePtr large = playedOnly ? held(2100, 2000, 3, asHeld, stencil) : nullptr;
    return vxtest::Record(
        kFrameW, kFrameH,
        [&](RecordingGraphics& g) {
          g.DrawImage(scan, {3.3f, 4.7f, 230.2f, 300.9f}, {0, 0, 601, 803});
          g.DrawImage(small, {20.5f, 30.25f, 180.4f, 120.1f}, {0, 0, 45, 31});
          if (large) g.DrawImage(large, {240.3f, 12.6f, 51.2f, 48.9f}, {0, 0, 2100, 2000});
          const auto state = g.Save();
          g.TranslateWorldTransform(120, 200);
          g.RotateWorldTransform(33);
          g.DrawImage(scan, {-50, -40, 90.5f, 110.25f}, {0, 0, 601, 803});
          g.Restore(state);
          g.ScaleWorldTransform(1, -1);
          g.TranslateWorldTransform(0, -kFrameH);
          g.DrawImage(small, {140.7f, 10.2f, 90, 70}, {0, 0, 45, 31});
          Path oval(FillMode::Winding);
          AddEllipse(oval, 30.5f, 180.25f, 150, 100);
          g.SetClip(oval, CombineMode::Replace);
          g.DrawImage(scan, {10, 170, 200, 140}, {0, 0, 601, 803});
        },
        /*antialias=*/true, MetafileType::EmfPlusDual, playedOnly);
  };
  for (bool stencil : {false, true})
    for (bool playedOnly : {true, false}) {
      const MetafilePtr levels = page(true, stencil, playedOnly),
                        pixels = page(false, stencil, playedOnly);
      for (int dpi : {72, 150, 300})
        for (int rotation : {0, 90}) {
          const bool turned = rotation != 0;
          const int w = int(std::lround((turned ? kFrameH : kFrameW) * dpi / 72.0));
          const int h = int(std::lround((turned ? kFrameW : kFrameH) * dpi / 72.0));
          const std::string what = "dpi " + std::to_string(dpi) + " rotation " +
                                   std::to_string(rotation) + (playedOnly ? " known" : " file") +
                                   (stencil ? " stencil" : " gray");
          const Bitmap whole = RenderMetafile(*pixels, w, h, rotation);
          EXPECT_EQ(FirstDifferentRow(whole, RenderMetafile(*levels, w, h, rotation)), -1) << what;
          BandedRows rows(levels, w, h, rotation, {}, BandedRows::Order::TopDown, 4);
          EXPECT_PRED_FORMAT2(vxtest::WithinBandBound, whole,
                              Gather(rows, BandedRows::Order::TopDown))
              << what;
        }
    }
}

// Bands pay for pages whose drawings they play once each, on their own rows, or few of which
// several bands draw: those the clip cuts and curved or round strokes crossing band edges, each
// of which costs every band it reaches the whole path.
TEST(BandedPlayback, BandsPayForPagesTheyDrawLittleOfTwice) {
  const auto page = [](const std::function<void(RecordingGraphics&)>& draw) {
    return vxtest::Record(kFrameW, kFrameH, draw, true, MetafileType::EmfPlusDual, true);
  };
  const Path star = vxtest::Star(FillMode::Winding, 120, 160, 40);
  // Each band a round-joined stroke reaches draws it: a few such strokes cost little, hundreds
  // reaching over every band more than the page played whole.
  const MetafilePtr tall = page([](RecordingGraphics& g) {
    Pen pen;
    pen.join = LineJoin::Round;
    for (int i = 0; i < 300; ++i) {
      Path line;
      line.AddLine({1.0f + i * 0.7f, 2}, {5.0f + i * 0.7f, kFrameH / 2.0f});
      line.AddLine({5.0f + i * 0.7f, kFrameH / 2.0f}, {1.0f + i * 0.7f, kFrameH - 2.0f});
      g.DrawPath(pen, line);
    }
  });
  const struct {
    const char* what;
    MetafilePtr page;
    bool pays;
  } cases[] = {
      {"fills and strokes", page([&](RecordingGraphics& g) {
         g.FillPath({0xFF000000u}, star);
         g.DrawPath(Pen{}, star);
       }),
       true},
      {"a fill inside its clip", page([&](RecordingGraphics& g) {
         g.SetClip(RectF{10.5f, 10.5f, 220, 300}, CombineMode::Replace);
         g.FillPath({0xFF000000u}, star);
       }),
       true},
      {"a fill the clip cuts", page([&](RecordingGraphics& g) {
         g.SetClip(RectF{10.5f, 10.5f, 100, 300}, CombineMode::Replace);
         g.FillPath({0xFF000000u}, star);
       }),
       true},
      {"a stroke the clip cuts", page([&](RecordingGraphics& g) {
         g.SetClip(RectF{10.5f, 10.5f, 220, 150}, CombineMode::Replace);
         g.DrawPath(Pen{}, star);
       }),
       true},
      {"glyphs inside their clip", page([&](RecordingGraphics& g) {
         g.SetClip(RectF{10.5f, 10.5f, 220, 300}, CombineMode::Replace);
         g.FillGlyph({0xFF000000u}, star, Matrix::Scaling(0.2, 0.2),
                     TextRenderingHint::AntiAliasGridFit);
         g.FillGlyph({0xFF000000u}, star, Matrix{0.2, 0, 0, 0.2, 150, 200},
                     TextRenderingHint::AntiAlias);
       }),
       true},
      {"a glyph the clip cuts", page([&](RecordingGraphics& g) {
         g.SetClip(RectF{10.5f, 10.5f, 220, 300}, CombineMode::Replace);
         g.FillGlyph({0xFF000000u}, star, Matrix::Translation(-100, 0),
                     TextRenderingHint::AntiAliasGridFit);
       }),
       true},
      {"an image", page([&](RecordingGraphics& g) {
         g.DrawImage(TranslucentImage(8, 8), {20, 20, 30, 30}, {0, 0, 8, 8});
       }),
       true},
      // Each band samples its own rows of a large image.
      {"a large image", page([&](RecordingGraphics& g) {
         g.DrawImage(TranslucentImage(64, 64), {0, 0, float(kFrameW), float(kFrameH)},
                     {0, 0, 64, 64});
       }),
       true},
      // Its pixels only in the recording's bytes: each band would decode them.
      {"a large image read back from its bytes",
       Metafile::FromBytes(page([&](RecordingGraphics& g) {
                             g.DrawImage(TranslucentImage(64, 64),
                                         {0, 0, float(kFrameW), float(kFrameH)}, {0, 0, 64, 64});
                           })->Data()),
       false},
      {"a large image under a clip other than boxes", page([&](RecordingGraphics& g) {
         g.SetClip(star, CombineMode::Replace);
         g.DrawImage(TranslucentImage(64, 64), {0, 0, float(kFrameW), float(kFrameH)},
                     {0, 0, 64, 64});
       }),
       true},
      {"a few small round-joined strokes",
       page([](RecordingGraphics& g) { DrawQuadrilateralGrid(g, 2, 100); }), true},
      // Its coverage made once, as a mask the bands paint through.
      {"a large round-joined stroke in an opaque colour", page([](RecordingGraphics& g) {
         Pen pen;
         pen.join = LineJoin::Round;
         Path line;
         for (int i = 0; i < 20; ++i)
           line.AddLine({5.0f + i * 11.5f, 5.0f + (i % 2) * 300.0f},
                        {16.5f + i * 11.5f, 5.0f + ((i + 1) % 2) * 300.0f});
         g.DrawPath(pen, line);
       }),
       true},
      {"a large fill under a clip of rectangles with a hole", page([&](RecordingGraphics& g) {
         Path framed(FillMode::Alternate);
         framed.AddRectangle({10.5f, 10.5f, 220, 300});
         framed.AddRectangle({50.5f, 50.5f, 40, 30});
         g.SetClip(framed, CombineMode::Replace);
         g.FillPath({0x80000000u}, vxtest::Star(FillMode::Winding, 120, 160, 200));
       }),
       true},
      {"a large translucent fill under a clip of curves", page([&](RecordingGraphics& g) {
         Path oval;
         AddEllipse(oval, 10.5f, 10.5f, 220, 300);
         g.SetClip(oval, CombineMode::Replace);
         g.FillPath({0x80000000u}, vxtest::Star(FillMode::Winding, 120, 160, 200));
       }),
       false},
      {"hundreds of round-joined strokes over every band", tall, false},
  };
  for (const auto& c : cases) EXPECT_EQ(BandsPayFor(*c.page, 500, 667, 0), c.pays) << c.what;
  // A page too large to hold whole is banded all the same, at every turn, unless its bands would
  // play it several times over.
  const MetafilePtr grid = page([](RecordingGraphics& g) { DrawQuadrilateralGrid(g, 800, 40); });
  for (int rotation : {0, 90}) {
    const int w = rotation ? 6000 : 4500, h = rotation ? 4500 : 6000;
    EXPECT_FALSE(BandsPayFor(*grid, 500, 667, rotation)) << rotation;
    EXPECT_TRUE(BandsPayFor(*cases[0].page, w, h, rotation)) << rotation;
    EXPECT_FALSE(BandsPayFor(*tall, w, h, rotation)) << rotation;
  }
  // A chart's narrow bars, each an image drawn once for the bands it reaches onto whole rows of
  // the page, of which only its own columns become memory: a dozen, up to half of what the page
  // would hold whole.
  const MetafilePtr bars = page([](RecordingGraphics& g) {
    for (int i = 0; i < 12; ++i)
      g.DrawImage(TranslucentImage(4, 20), {10.0f + i * 18.0f, 150.5f, 4, 20}, {0, 0, 4, 20});
  });
  EXPECT_TRUE(BandsPayFor(*bars, 4500, 6000, 0));
  // The large image's rows, sampled band by band, are the whole page's at every turn.
  ASSERT_STREQ(cases[7].what, "a large image");
  for (int rotation : {0, 90, 180, 270}) {
    const int w = rotation % 180 ? 667 : 500, h = rotation % 180 ? 500 : 667;
    const Bitmap whole = RenderMetafile(*cases[7].page, w, h, rotation, {});
    BandedRows rows(cases[7].page, w, h, rotation, {}, BandedRows::Order::TopDown, 8);
    EXPECT_EQ(FirstDifferentRow(whole, Gather(rows, BandedRows::Order::TopDown)), -1) << rotation;
  }
}

// A page of text as the text device records it: each glyph a group of its own (saved state,
// hint, transform, outline, fill), here at fractional places on every row, some slanted, turned
// or hinted, under a clip that leaves them whole, with drawings between runs of glyphs that use
// the outline's slot after them.
MetafilePtr GlyphPage() {
  return vxtest::Record(
      kFrameW, kFrameH,
      [](RecordingGraphics& g) {
        g.SetClip(RectF{1.5f, 1.25f, 237, 318}, CombineMode::Replace);
        const Path star = vxtest::Star(FillMode::Winding, 3, 3, 3);
        for (int i = 0; i < 700; ++i) {
          const float x = 12 + (i % 35) * 6.2f, y = 12 + (i / 35) * 15.11f;
          Matrix place = Matrix::Translation(x, y + (i % 3) * 0.3f);
          if (i % 7 == 0) place.Multiply(Matrix::Rotation(float(i % 90)), MatrixOrder::Prepend);
          if (i % 11 == 0) place.m21 = 0.3;  // slanted
          const auto hint =
              i % 4 ? TextRenderingHint::AntiAliasGridFit : TextRenderingHint::AntiAlias;
          g.FillGlyph({0xFF000000u | uint32_t(i) * 0x010203u}, star, place, hint);
          if (i % 100 == 99) g.FillPath({0x80C02040u}, vxtest::Star(FillMode::Winding, x, y, 9));
        }
      },
      /*antialias=*/true, MetafileType::EmfPlusOnly, true);
}

// Bands told where a page's glyphs lie pass over the glyphs outside their rows, and still give
// the whole page's pixels; rows learnt for another size or turn are not used.
TEST(BandedPlayback, BandsPassingOverGlyphsGiveTheWholePagesPixels) {
  const MetafilePtr page = GlyphPage();
  for (int dpi : {72, 150, 300}) {
    for (int rotation : {0, 90, 180}) {
      const bool turned = rotation % 180 != 0;
      const int w = int(std::lround((turned ? kFrameH : kFrameW) * dpi / 72.0));
      const int h = int(std::lround((turned ? kFrameW : kFrameH) * dpi / 72.0));
      const std::string what =
          "dpi " + std::to_string(dpi) + " rotation " + std::to_string(rotation);
      std::shared_ptr<const GlyphRows> glyphs, other;
      ASSERT_TRUE(BandsPayFor(*page, w, h, rotation, &glyphs)) << what;
      ASSERT_TRUE(glyphs) << what;
      // A group the recording splits between two of its comment records is played as usual.
      EXPECT_GE(glyphs->groups.size(), 690u) << what;
      ASSERT_TRUE(BandsPayFor(*page, w + 8, h, rotation, &other)) << what;
      const Bitmap whole = RenderMetafile(*page, w, h, rotation);
      for (int threads : {1, 3, 8}) {
        for (const auto& rows : {glyphs, other}) {
          BandedRows bands(page, w, h, rotation, {}, BandedRows::Order::BottomUp, threads, nullptr,
                           rows);
          EXPECT_EQ(FirstDifferentRow(whole, Gather(bands, BandedRows::Order::BottomUp)), -1)
              << what << " threads " << threads << (rows == other ? " other rows" : "");
        }
      }
    }
  }
}

// A page bands would not pay for (an image, a glyph and a drawing the clip cuts among its
// glyphs) is still told where its glyphs lie, for the bands that play it anyway.
TEST(BandedPlayback, GlyphRowsAreLearntForPagesBandsDoNotPayFor) {
  const MetafilePtr page = vxtest::Record(
      kFrameW, kFrameH,
      [](RecordingGraphics& g) {
        const Path star = vxtest::Star(FillMode::Winding, 3, 3, 3);
        for (int i = 0; i < 300; ++i)
          g.FillGlyph({0xFF000000u}, star,
                      Matrix::Translation(10 + (i % 30) * 7.3f, 8 + (i / 30) * 30.7f),
                      TextRenderingHint::AntiAliasGridFit);
        // A drawing too large for the bands to share, under a clip of curves.
        Path oval;
        AddEllipse(oval, 30.5f, 40.25f, 120, 90);
        g.SetClip(oval, CombineMode::Replace);
        g.FillPath({0x8040A020u}, vxtest::Star(FillMode::Winding, 120, 160, 200));
        g.FillGlyph({0xFF0000FFu}, star, Matrix::Translation(28, 60), TextRenderingHint::AntiAlias);
        g.DrawImage(TranslucentImage(8, 8), {150, 200, 30, 30}, {0, 0, 8, 8});
      },
      /*antialias=*/true, MetafileType::EmfPlusOnly, true);
  const int w = 500, h = 667;
  ASSERT_FALSE(BandsPayFor(*page, w, h, 0));
  const std::shared_ptr<const GlyphRows> glyphs = GlyphRowsOf(*page, w, h);
  ASSERT_TRUE(glyphs);
  EXPECT_EQ(glyphs->groups.size(), 301u);
  EXPECT_FALSE(GlyphRowsOf(*page, 20000, 20000));  // several tiles
  const Bitmap whole = RenderMetafile(*page, w, h, 0);
  BandedRows bands(page, w, h, 0, {}, BandedRows::Order::TopDown, 4, nullptr, glyphs);
  EXPECT_EQ(FirstDifferentRow(whole, Gather(bands, BandedRows::Order::TopDown)), -1);
}

TEST(BandedPlayback, APageNotDrawnIsWhite) {
  BandedRows rows(nullptr, 33, 70, 0, {}, BandedRows::Order::TopDown, 2);
  const Bitmap white(33, 70);
  EXPECT_EQ(FirstDifferentRow(white, Gather(rows, BandedRows::Order::TopDown)), -1);
}

// Files streamed from bands hold what the bands' rows gathered into one bitmap give (which keep
// to the bound of the whole page's, above).
TEST(BandedPlayback, StreamedFilesEqualThoseOfTheBandsBitmap) {
  vxtest::TempDir dir;
  const MetafilePtr page = BusyPage(true);
  const auto bandsBitmap = [&](int width) {
    BandedRows rows(page, width, 333, 0, {}, BandedRows::Order::TopDown, 4);
    return Gather(rows, BandedRows::Order::TopDown);
  };
  const Bitmap whole = bandsBitmap(250);
  BandedRows bottomUp(page, 250, 333, 0, {}, BandedRows::Order::BottomUp, 4);
  SaveBmp(bottomUp, dir.File("banded.bmp"), 24, 3781, 3781);
  SaveBmp(whole, dir.File("whole.bmp"), 24, 3781, 3781);
  EXPECT_EQ(vxtest::ReadFile(dir.File("banded.bmp")), vxtest::ReadFile(dir.File("whole.bmp")));
  // Bands that encode their own rows, at every depth, in widths with and without row padding.
  for (int width : {250, 253}) {
    const Bitmap plain = bandsBitmap(width);
    const auto saveBands = [&](const std::string& path, int bits) {
      SaveBmpBands(
          width, 333,
          [&](RowEncoding encoding) {
            return std::make_unique<BandedRows>(page, width, 333, 0, PlaybackOptions{},
                                                BandedRows::Order::BottomUp, 4, nullptr, nullptr,
                                                std::move(encoding));
          },
          path, bits, 3781, 3781);
    };
    for (int bits : {1, 8, 24, 32}) {
      saveBands(dir.File("encoded.bmp"), bits);
      SaveBmp(plain, dir.File("plain.bmp"), bits, 3781, 3781);
      EXPECT_EQ(vxtest::ReadFile(dir.File("encoded.bmp")), vxtest::ReadFile(dir.File("plain.bmp")))
          << width << " px, " << bits << " bits";
      // A pipe named as the file takes the rows in order instead.
      if (width == 253 && bits == 24) {
        const std::string fifo = dir.File("pipe.bmp");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::string piped;
        std::thread reader([&] { piped = vxtest::ReadFile(fifo); });
        saveBands(fifo, bits);
        reader.join();
        EXPECT_EQ(piped, vxtest::ReadFile(dir.File("plain.bmp")));
      }
      // And a bitmap encoded where it lies, on all cores.
      Bitmap spent = bandsBitmap(width);
      SaveBmpSpending(spent, dir.File("spent.bmp"), bits, 3781, 3781);
      EXPECT_EQ(vxtest::ReadFile(dir.File("spent.bmp")), vxtest::ReadFile(dir.File("plain.bmp")))
          << width << " px, " << bits << " bits, spent";
    }
  }
  // Rows longer encoded than as pixels cannot take their pixels' place: refused, not dropped.
  const RowEncoding tooLong{41, [](const uint32_t*, uint8_t*, std::vector<uint8_t>&) {}, nullptr};
  EXPECT_THROW(
      BandedRows(page, 10, 10, 0, {}, BandedRows::Order::TopDown, 1, nullptr, nullptr, tooLong),
      EGraphicsError);
  BandedRows topDown(page, 250, 333, 0, {}, BandedRows::Order::TopDown, 4);
  EXPECT_EQ(EncodeRowsAsJpeg(topDown), EncodeBitmapAsJpeg(whole));
  BandedRows tiffRows(page, 250, 333, 0, {}, BandedRows::Order::TopDown, 4);
  {
    TiffWriter banded(dir.File("banded.tiff"));
    banded.AddPage(tiffRows, 96, 96);
    banded.Close();
  }
  SaveTiff(whole, dir.File("whole.tiff"), 96, 96);
  EXPECT_EQ(vxtest::ReadFile(dir.File("banded.tiff")), vxtest::ReadFile(dir.File("whole.tiff")));
}

// Rows that fail part way, as a band whose playback raises.
class FailingRows final : public RowSource {
 public:
  int Width() const override { return 64; }
  int Height() const override { return 400; }
  const uint32_t* Row(int y) override {
    if (y == 300) throw EGraphicsError("band failed");
    return row_.data();
  }

 private:
  std::vector<uint32_t> row_ = std::vector<uint32_t>(64, 0xFF808080u);
};

TEST(BandedPlayback, AMultiPageTiffKeepsItsWholePagesWhenOneFailsPartWay) {
  vxtest::TempDir dir;
  const std::string path = dir.File("multi.tiff");
  {
    TiffWriter writer(path);
    writer.AddPage(RenderMetafile(*BusyPage(true), 60, 80), 96, 96);
    FailingRows failing;
    EXPECT_THROW(writer.AddPage(failing, 96, 96), EGraphicsError);
    EXPECT_EQ(writer.PageCount(), 1);
  }  // closed by the destructor, as a call unwinding closes it
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
  uint32_t width = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  EXPECT_EQ(width, 60u);
  TIFFClose(tif);
}

TEST(FileUnderTemporaryName, TheNameAppearsOnlyWhenCommitted) {
  vxtest::TempDir dir;
  const std::string path = dir.File("page.bmp");
  WriteWholeFile(path, vx::Bytes{'o', 'l', 'd'});
  {
    FileUnderTemporaryName file(path);
    WriteWholeFile(file.TemporaryPath(), vx::Bytes{'h', 'a', 'l', 'f'});
  }  // failed before its commit: the old file stays, the temporary goes
  EXPECT_EQ(vxtest::ReadFile(path), "old");
  {
    FileUnderTemporaryName file(path);
    WriteWholeFile(file.TemporaryPath(), vx::Bytes{'n', 'e', 'w'});
    file.Commit();
  }
  EXPECT_EQ(vxtest::ReadFile(path), "new");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.exists();
  EXPECT_EQ(files, 1u);
  EXPECT_THROW(FileUnderTemporaryName(dir.File("missing/page.bmp")), vx::EFOpenError);
}

// A name that is not a regular file is written through, not replaced: a link stays a link
// (and a device such as /dev/full stays a device).
TEST(FileUnderTemporaryName, ALinkIsWrittenThroughNotReplaced) {
  vxtest::TempDir dir;
  const std::string target = dir.File("target.bmp"), link = dir.File("link.bmp");
  WriteWholeFile(target, vx::Bytes{'o', 'l', 'd'});
  std::filesystem::create_symlink(target, link);
  {
    FileUnderTemporaryName file(link);
    EXPECT_EQ(file.TemporaryPath(), link);
    WriteWholeFile(file.TemporaryPath(), vx::Bytes{'n', 'e', 'w'});
    file.Commit();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(vxtest::ReadFile(target), "new");
}

// A file written with no name shows nothing in its folder until named; dropped, it leaves
// nothing; named, it replaces a file of that name, but never a link, a folder or a name in a
// folder that is missing, which are left to the ordinary write.
TEST(UnnamedFile, ShowsOnlyOnceNamedAndReplacesOnlyARegularFile) {
  vxtest::TempDir dir;
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto written = [&](const char* text) {
    std::unique_ptr<UnnamedFile> file = UnnamedFile::Open(dir.path().string());
    if (!file) return file;
    const auto writer = file->Writer("page");
    writer->Write(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    writer->Close();
    return file;
  };
  const std::string path = dir.File("page.bmp");
  WriteWholeFile(path, vx::Bytes{'o', 'l', 'd'});
  {
    auto file = written("dropped");
    if (!file) GTEST_SKIP() << "no unnamed files on this file system";
    EXPECT_EQ(entries(), std::vector<std::string>{"page.bmp"});
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"page.bmp"});
  EXPECT_EQ(vxtest::ReadFile(path), "old");

  auto file = written("new");
  ASSERT_TRUE(file->Name(path));
  file.reset();
  EXPECT_EQ(vxtest::ReadFile(path), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"page.bmp"});

  const std::string link = dir.File("link.bmp"), folder = dir.File("folder.bmp");
  std::filesystem::create_symlink(path, link);
  std::filesystem::create_directory(folder);
  for (const std::string& name : {link, folder, dir.File("missing/page.bmp")}) {
    file = written("other");
    EXPECT_FALSE(file->Name(name)) << name;
  }
  file.reset();
  EXPECT_EQ(vxtest::ReadFile(path), "new");
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder.bmp", "link.bmp", "page.bmp"}));
  EXPECT_EQ(UnnamedFile::Open(dir.File("missing")), nullptr);
}

}  // namespace

// A band passing over a glyph outside its rows brings back the clip the glyph's group began with
// as the whole page's playback does: a stroke under a clip of two shapes drawn after the glyph,
// which each band draws as the whole tile does, comes out alike.
TEST(BandedPlayback, GlyphsPassedOverLeaveTheClipAsTheWholePageHasIt) {
  const MetafilePtr page = vxtest::Record(
      48, 80,
      [](RecordingGraphics& g) {
        g.TranslateWorldTransform(0, 40);
        g.RotateWorldTransform(10);
        g.ScaleWorldTransform(1.2f, 0.9f);
        vxtest::ClipToRectangleAndCurvedFigure(g);
        Path glyph(FillMode::Winding);
        glyph.AddLine({0, 0}, {6, 0});
        glyph.AddLine({6, 0}, {3, -8});
        glyph.CloseFigure();
        g.FillGlyph({0xFF000000}, glyph, Matrix::Translation(5, -30), TextRenderingHint::AntiAlias);
        Pen pen;
        pen.width = 3;
        pen.color = 0xC00000FF;
        pen.join = LineJoin::Round;
        pen.SetLineCap(LineCap::Round, LineCap::Square, DashCap::Round);
        pen.SetDashPattern({2, 1, 0.5f, 1});
        g.DrawPath(pen, vxtest::CurvedFigure());
      },
      /*antialias=*/true, MetafileType::EmfPlusDual, /*playedOnly=*/true);
  for (int rotation : {0, 90, 180, 270})
    for (int side : {25, 48}) {
      const int w = rotation % 180 ? 80 : side, h = rotation % 180 ? side : 80;
      const Bitmap whole = RenderMetafile(*page, w, h, rotation);
      const std::shared_ptr<const GlyphRows> glyphs = GlyphRowsOf(*page, w, h, rotation);
      ASSERT_EQ(glyphs->groups.size(), 1u);
      BandedRows rows(page, w, h, rotation, {}, BandedRows::Order::TopDown, 8, nullptr, glyphs);
      EXPECT_PRED_FORMAT2(vxtest::WithinBandBound, whole, Gather(rows, BandedRows::Order::TopDown))
          << rotation << " " << side;
    }
}
