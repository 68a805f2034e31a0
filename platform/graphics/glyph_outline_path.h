#pragma once

// The one walk over FreeType glyph outlines, and the one builder of path figures from outline
// segments: the engine's font processor and the installed fonts both use them.
#include "platform/graphics/path.h"

struct FT_Outline_;

namespace vx::gfx {

// Receives the segments of an outline in the outline's own units (y up).
class OutlineSegments {
 public:
  virtual ~OutlineSegments() = default;
  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void ConicTo(double cx, double cy, double x, double y) = 0;
  virtual void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
};

// Walks `outline` contour by contour, each starting with a move; false when FreeType finds
// the outline malformed (segments before the fault have been reported).
bool WalkOutline(const FT_Outline_& outline, OutlineSegments& segments);

// Adds outline segments to a path as figures: each move starts a figure (closing the one
// open), a quadratic segment becomes the cubic that traces the same curve, Close ends the
// figure left open.
class FigureBuilder {
 public:
  explicit FigureBuilder(Path& path) : path_(path) {}
  void MoveTo(PointF p);
  void LineTo(PointF p);
  void ConicTo(PointF control, PointF p);
  void CubicTo(PointF c1, PointF c2, PointF p);
  void Close();

 private:
  Path& path_;
  PointF current_{};
  bool open_ = false;
};

}  // namespace vx::gfx
