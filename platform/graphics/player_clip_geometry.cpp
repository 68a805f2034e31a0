/*
 * Pixel-level tests on device paths that decide how clips are kept and which fills can be skipped.
 * AxisBox and InnerPixels recognise a single axis-aligned rectangle. Rectilinear checks that every
 * side runs along an axis. ReachOf bounds what a path can touch. OutsideRows tells whether a shape
 * lies wholly outside a band of rows.
 */
#include "platform/graphics/player_clip_geometry.h"

#include <algorithm>

namespace vx::gfx {

bool AxisBox(const DevicePath& path, std::array<double, 4>& box) {
  if (path.size() != 1) return false;
  const std::vector<DevicePoint>& p = path[0].points;
  size_t n = p.size();
  // A fifth point repeating the first only closes the figure, so four-point and five-point
  // rectangles both qualify.
  if (n == 5 && p[4].x == p[0].x && p[4].y == p[0].y) n = 4;
  if (n != 4) return false;
  for (uint8_t b : path[0].bezier)
    if (b) return false;
  for (size_t i = 0; i < 4; ++i) {
    const DevicePoint& a = p[i];
    const DevicePoint& b = p[(i + 1) % 4];
    // Each of the four sides, the closing one included, must be horizontal or vertical.
    if (a.x != b.x && a.y != b.y) return false;
  }
  box = {std::min({p[0].x, p[1].x, p[2].x, p[3].x}), std::min({p[0].y, p[1].y, p[2].y, p[3].y}),
         std::max({p[0].x, p[1].x, p[2].x, p[3].x}), std::max({p[0].y, p[1].y, p[2].y, p[3].y})};
  return true;
}

PixelBox InnerPixels(const DevicePath& path) {
  std::array<double, 4> box;
  if (!AxisBox(path, box)) return {};
  // Sides are rounded inward so only fully covered pixels count. A box from 0.5 to 10.5 gives left
  // 1 and right 10, so pixels 1 to 9.
  const double minX = box[0], minY = box[1], maxX = box[2], maxY = box[3];
  // Device coordinates are held within the coordinate guard, well inside int.
  return {int(std::ceil(minX)), int(std::ceil(minY)), int(std::floor(maxX)), int(std::floor(maxY))};
}

bool OutsideRows(const Path& path, const Matrix& m, int top, int bottom) {
  double minY = HUGE_VAL, maxY = -HUGE_VAL;
  for (const PointF& p : path.Points()) {
    // Only the device y of each point is needed, so only the transform's second column is applied.
    const double y = m.m12 * p.x + m.m22 * p.y + m.dy;
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // An empty path leaves minY at HUGE_VAL and maxY at -HUGE_VAL, so it counts as outside.
  return RowsOutside(minY, maxY, top, bottom);
}

bool OutsideRows(const DevicePath& path, double top, double bottom) {
  double minY = HUGE_VAL, maxY = -HUGE_VAL;
  for (const DeviceFigure& f : path)
    for (const DevicePoint& p : f.points) minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  // Unlike RowsOutside, no antialiasing margin is added here.
  return maxY < top || minY > bottom;
}

bool Rectilinear(const DevicePath& path) {
  for (const DeviceFigure& f : path) {
    if (Curved(f)) return false;
    for (size_t i = 0; i < f.points.size(); ++i) {
      const DevicePoint& a = f.points[i];
      // Wrapping to the first point checks the closing side too.
      const DevicePoint& b = f.points[(i + 1) % f.points.size()];
      if (a.x != b.x && a.y != b.y) return false;
    }
  }
  return true;
}

PixelBox ReachOf(const DevicePath& path, double margin) {
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  for (const DeviceFigure& f : path)
    for (const DevicePoint& p : f.points) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
  // An empty path, or points that are all NaN, gives an empty box.
  if (!(minX <= maxX && minY <= maxY)) return {};
  const double guard = kCoordinateGuard;
  const auto clamp = [guard](double v) { return int(std::clamp(v, -guard, guard)); };
  // One pixel beyond the margin covers rounding. Clamping to ±guard keeps the int conversion in
  // range.
  return {clamp(std::floor(minX - margin) - 1), clamp(std::floor(minY - margin) - 1),
          clamp(std::ceil(maxX + margin) + 1), clamp(std::ceil(maxY + margin) + 1)};
}

}  // namespace vx::gfx
