#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/metafile_recorder.h"

namespace vxtest {

// Records a drawing on a frame of w × h pixels (page unit pixel, half pixel offset, antialias
// on unless asked otherwise) and plays it onto a bitmap of the same size.
inline vx::gfx::MetafilePtr Record(int w, int h,
                                   const std::function<void(vx::gfx::RecordingGraphics&)>& draw,
                                   bool antialias = true,
                                   vx::gfx::MetafileType type = vx::gfx::MetafileType::EmfPlusDual,
                                   bool playedOnly = false) {
  using namespace vx::gfx;
  RecordingGraphics g(type, w, h, 96, 96, playedOnly);
  g.SetPageUnit(PageUnit::Pixel);
  g.SetPixelOffsetMode(PixelOffsetMode::Half);
  g.SetSmoothingMode(antialias ? SmoothingMode::AntiAlias : SmoothingMode::None);
  draw(g);
  return g.Finish();
}

inline vx::gfx::Bitmap Draw(int w, int h,
                            const std::function<void(vx::gfx::RecordingGraphics&)>& draw,
                            bool antialias = false) {
  return vx::gfx::RenderMetafile(*Record(w, h, draw, antialias), w, h);
}

// The pixel's colour as 0xRRGGBB (the bitmaps of these tests are opaque).
inline uint32_t Rgb(const vx::gfx::Bitmap& b, int x, int y) {
  return b.Pixel(x, y) & 0xFFFFFF;
}
inline bool IsWhite(const vx::gfx::Bitmap& b, int x, int y) {
  return Rgb(b, x, y) == 0xFFFFFF;
}
inline bool IsBlack(const vx::gfx::Bitmap& b, int x, int y) {
  return Rgb(b, x, y) == 0x000000;
}

// A figure of two lines and a curve, and a clip of a rectangle and that figure: a clip of two
// shapes, one of them curved, whose antialiasing depends on the order cairo takes them in.
inline vx::gfx::Path CurvedFigure() {
  vx::gfx::Path figure(vx::gfx::FillMode::Winding);
  figure.AddLine({24, 2}, {36, 36});
  figure.AddLine({36, 36}, {4, 14});
  figure.AddBezier({4, 14}, {20, 0}, {40, 30}, {44, 14});
  figure.CloseFigure();
  return figure;
}
inline void ClipToRectangleAndCurvedFigure(vx::gfx::RecordingGraphics& g) {
  g.SetClip(vx::gfx::RectF{2, 2, 44, 34}, vx::gfx::CombineMode::Replace);
  g.SetClip(CurvedFigure(), vx::gfx::CombineMode::Intersect);
}

// A five-pointed star of radius r around (cx, cy), drawn as one line to every second vertex:
// its centre is inside under the winding rule only.
inline vx::gfx::Path Star(vx::gfx::FillMode mode, float cx, float cy, float r) {
  using namespace vx::gfx;
  Path p(mode);
  PointF pts[5];
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    pts[i] = {float(cx + r * std::cos(a)), float(cy + r * std::sin(a))};
  }
  for (int i = 0; i < 5; ++i) p.AddLine(pts[i], pts[(i + 1) % 5]);
  p.CloseFigure();
  return p;
}

}  // namespace vxtest
