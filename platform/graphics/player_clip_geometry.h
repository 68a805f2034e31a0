#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

#include "engine/base/limits.h"
#include "platform/graphics/drawing.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/path.h"
#include "platform/graphics/path_clipping.h"

namespace vx::gfx {

// Device coordinates beyond this are cut off before they reach cairo, whose 24.8 fixed-point
// numbers would otherwise wrap around.
inline constexpr double kCoordinateGuard = 1 << 21;

// Whole device pixels, right and bottom exclusive; empty when left >= right or top >= bottom.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The clip is the intersection of shapes in device pixels, held as a chain from the newest
// shape to the oldest that saved states share: saving a state copies no points.
struct ClipShape {
  DevicePath path;
  FillMode fill;
  std::shared_ptr<const ClipShape> previous;
  size_t points;   // in this shape and all previous ones
  PixelBox open;   // pixels this shape and all previous ones leave wholly uncovered by the clip
  PixelBox reach;  // the pixels beyond which this shape and all previous ones let nothing through
  bool rectilinear = false;  // this shape and all previous ones: straight sides along the axes
};

// The whole pixels a device path may reach: its control points, rounded out, and a pixel more
// for antialiasing and rounding.
PixelBox ReachOf(const DevicePath& path, double margin);

// Whether every side of `path` is a straight line along an axis, its figures taken as closed.
bool Rectilinear(const DevicePath& path);

// Whether `path` is one rectangle with sides along the axes (the usual page or box clip), and
// its sides when it is.
bool AxisBox(const DevicePath& path, std::array<double, 4>& box);

// The whole pixels inside `path` when it is one rectangle with sides along the axes: a clip
// leaves them as drawn. Empty for any other shape.
PixelBox InnerPixels(const DevicePath& path);

inline PixelBox Intersect(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// Bounds the points of one clip (memory, and the work of setting it on every new context): a
// shape beyond it is dropped like any record that cannot be carried out.
inline constexpr size_t kMaxClipPoints = limits::kClipPoints;

// Whether a fill under `m` stays wholly above `top` or below `bottom` (device rows): the control
// points bound the outline, and antialiasing reaches less than a pixel beyond it.
bool OutsideRows(const Path& path, const Matrix& m, int top, int bottom);

// Whether a device path stays wholly above `top` or below `bottom`.
bool OutsideRows(const DevicePath& path, double top, double bottom);

// The device bounds of a path's points.
struct DeviceBox {
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
};

// Whether points within `box` lie two pixels or more inside `pixels`: then so does all a fill of
// them reaches (see ReachOf). False for NaN.
inline bool WellInside(const DeviceBox& box, const PixelBox& pixels) {
  return box.minX - 2 >= pixels.left && box.minY - 2 >= pixels.top &&
         box.maxX + 2 <= pixels.right && box.maxY + 2 <= pixels.bottom;
}

// Whether a fill whose points span device rows [minY, maxY] stays wholly above `top` or below
// `bottom`: antialiasing reaches less than a pixel beyond the points. False for NaN, which is
// left to the fill.
inline bool RowsOutside(double minY, double maxY, int top, int bottom) {
  return maxY < top - 2 || minY > bottom + 2;
}

}  // namespace vx::gfx
