#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/path.h"

namespace vx::gfx {

struct DevicePoint {
  double x = 0;
  double y = 0;
};

// One figure in device pixels: bezier[i] marks the first control point of a cubic segment
// (points i, i+1 and i+2 then follow the on-curve point i-1).
struct DeviceFigure {
  std::vector<DevicePoint> points;
  std::vector<uint8_t> bezier;
  bool closed = false;
};
using DevicePath = std::vector<DeviceFigure>;

// Whether the figure holds a Bézier segment.
inline bool Curved(const DeviceFigure& f) {
  return std::find(f.bezier.begin(), f.bezier.end(), 1) != f.bezier.end();
}

// Moves a path into device space through `m`. False when a coordinate is not a finite number
// (the operation is then dropped). Figures reaching beyond ±guard are flattened and cut at the
// guard square: polygons for filling and clipping, polylines for stroking, so that coordinates
// a rasteriser cannot represent never reach it.
bool ToDevicePath(const Path& path, const Matrix& m, double guard, bool forStroke, DevicePath& out);

// The inverse of an invertible matrix.
Matrix InverseOf(const Matrix& m);

}  // namespace vx::gfx
