#pragma once

#include "platform/graphics/geometry.h"
#include "platform/graphics/path_clipping.h"

namespace vx::gfx {

// The largest factor by which `m` stretches a length (its largest singular value).
double Stretch(const Matrix& m);

// The pen width beyond which a stroke draws nothing more on the tile: a pen that reaches from
// every point of the path (device pixels) past the farthest corner of the tile already covers
// the same pixels there as any wider pen (dash lengths keep the pen's own width). The cap keeps
// absurd pens drawable: cairo's antialiased stroker loses strokes some hundred thousand pixels
// wide, its fixed-point numbers wrap beyond about eight million, and its round joins and caps
// are polygons whose vertex count grows with the width (minutes and gigabytes at 1e13).
double CappedPenWidth(double width, const Matrix& m, const DevicePath& path, int tileW, int tileH);

}  // namespace vx::gfx
