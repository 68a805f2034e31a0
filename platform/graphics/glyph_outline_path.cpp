/*
 * Connects FreeType's outline walk to the OutlineSegments receiver and turns segments into path
 * figures. WalkOutline hands the receiver to FreeType as its user pointer; each callback casts it
 * back, forwards the coordinates and returns 0 so the walk goes on. FigureBuilder keeps the
 * current point and whether a figure is open, so MoveTo can close the previous figure first.
 */
#include "platform/graphics/glyph_outline_path.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace vx::gfx {

namespace {

OutlineSegments& Of(void* user) {
  return *static_cast<OutlineSegments*>(user);
}

int MoveTo(const FT_Vector* to, void* user) {
  Of(user).MoveTo(to->x, to->y);
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  Of(user).LineTo(to->x, to->y);
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  Of(user).ConicTo(control->x, control->y, to->x, to->y);
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Of(user).CubicTo(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
  return 0;
}

}  // namespace

bool WalkOutline(const FT_Outline_& outline, OutlineSegments& segments) {
  // Zero shift and delta pass coordinates through unscaled; the receiver gets outline units.
  static const FT_Outline_Funcs kFuncs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  return FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &kFuncs, &segments) == 0;
}

void FigureBuilder::MoveTo(PointF p) {
  Close();
  path_.StartFigure();
  current_ = p;
  open_ = true;
}

void FigureBuilder::LineTo(PointF p) {
  path_.AddLine(current_, p);
  current_ = p;
}

void FigureBuilder::ConicTo(PointF control, PointF p) {
  const PointF p0 = current_;
  // The cubic control points lie two thirds of the way from each end toward the quadratic control:
  // p0 (0,0), control (3,0), p (3,3) give c1 (2,0) and c2 (3,1).
  const PointF c1{p0.x + (control.x - p0.x) * 2 / 3, p0.y + (control.y - p0.y) * 2 / 3};
  const PointF c2{p.x + (control.x - p.x) * 2 / 3, p.y + (control.y - p.y) * 2 / 3};
  path_.AddBezier(p0, c1, c2, p);
  current_ = p;
}

void FigureBuilder::CubicTo(PointF c1, PointF c2, PointF p) {
  path_.AddBezier(current_, c1, c2, p);
  current_ = p;
}

void FigureBuilder::Close() {
  if (open_) path_.CloseFigure();
  open_ = false;
}

}  // namespace vx::gfx
