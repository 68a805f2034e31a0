/*
 * Computes how far a matrix can stretch a length, and caps a pen whose half-width under that
 * stretch exceeds a fixed radius. The capped pen reaches just past the tile's corner that lies
 * farthest from any of the path's points.
 */
#include "platform/graphics/player_pen_width.h"

#include <algorithm>
#include <cmath>

namespace vx::gfx {
namespace {

// Pens reaching further than this from their path are capped (see CappedPenWidth).
constexpr double kLargestUncappedPenRadius = 65536;

}  // namespace

double Stretch(const Matrix& m) {
  const double sq = m.m11 * m.m11 + m.m12 * m.m12 + m.m21 * m.m21 + m.m22 * m.m22;
  const double det = m.Determinant();
  // This is the largest singular value, taken from the four linear entries: with s the sum of
  // their squares and d the determinant, it is sqrt((s + sqrt(s² − 4d²)) / 2), and the max with
  // zero absorbs rounding below zero. For the identity, s = 2 and d = 1, giving 1.
  return std::sqrt((sq + std::sqrt(std::max(0.0, sq * sq - 4 * det * det))) / 2);
}

double CappedPenWidth(double width, const Matrix& m, const DevicePath& path, int tileW, int tileH) {
  const double stretch = Stretch(m);
  if (width * stretch / 2 <= kLargestUncappedPenRadius) return width;
  double reach = 0;
  for (const DeviceFigure& f : path)
    for (const DevicePoint& p : f.points)
      for (double cx : {0, tileW})
        for (double cy : {0, tileH}) reach = std::max(reach, std::hypot(p.x - cx, p.y - cy));
  // The +2 keeps the capped pen slightly past the farthest corner. The radius never drops below
  // the fixed limit, so a pen only a little over the limit is returned unchanged when the path
  // lies near the tile.
  const double radius = std::max(reach + 2, kLargestUncappedPenRadius);
  return width * stretch / 2 > radius ? 2 * radius / stretch : width;
}

}  // namespace vx::gfx
