/*
 * Builds paths as parallel arrays of points and type bytes, where each type byte holds a point
 * kind in its low bits and the close flag in its top bit. Line and Bézier additions go through
 * MoveOrJoin, which starts a figure when none is open and otherwise appends to the open one.
 * StartFigure, CloseFigure, AddRectangle, AddPath and Reset all leave no figure open, so the next
 * segment starts a new one. Assign checks stored arrays before taking them.
 */
#include "platform/graphics/path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::gfx {

void Path::CloseFigure() {
  // The close flag goes on the figure's last point. With no figure open nothing is marked, so
  // calling it twice does no harm.
  if (figureOpen_ && !types_.empty()) types_.back() |= kPathCloseSubpath;
  figureOpen_ = false;
}

void Path::MoveOrJoin(PointF p) {
  if (!figureOpen_) {
    points_.push_back(p);
    types_.push_back(kPathStart);
    figureOpen_ = true;
    return;
  }
  const PointF& last = points_.back();
  // Only an exact match skips the joining point. AddLine((0,0),(5,0)) then AddLine((5,0),(5,5))
  // gives three points, while a second segment starting at (6,0) first adds a line point at (6,0).
  if (last.x != p.x || last.y != p.y) {
    points_.push_back(p);
    types_.push_back(kPathLine);
  }
}

void Path::AddLine(PointF from, PointF to) {
  MoveOrJoin(from);
  points_.push_back(to);
  types_.push_back(kPathLine);
}

void Path::AddBezier(PointF p0, PointF c1, PointF c2, PointF p3) {
  MoveOrJoin(p0);
  points_.insert(points_.end(), {c1, c2, p3});
  types_.insert(types_.end(), {kPathBezier, kPathBezier, kPathBezier});
}

void Path::AddRectangle(const RectF& r) {
  StartFigure();
  const float x2 = r.x + r.width, y2 = r.y + r.height;
  // Always a figure of its own: four points from the top-left corner, with the fourth carrying the
  // close flag.
  points_.insert(points_.end(), {{r.x, r.y}, {x2, r.y}, {x2, y2}, {r.x, y2}});
  types_.insert(types_.end(),
                {kPathStart, kPathLine, kPathLine, uint8_t(kPathLine | kPathCloseSubpath)});
  figureOpen_ = false;
}

void Path::Transform(const Matrix& m) {
  for (PointF& p : points_) {
    double x = p.x, y = p.y;
    m.Apply(x, y);
    p = {static_cast<float>(x), static_cast<float>(y)};
  }
}

RectF Path::GetBounds() const {
  if (points_.empty()) return {};
  // Infinity seeds let the first point set all four extremes.
  float minX = std::numeric_limits<float>::infinity(), minY = minX;
  float maxX = -minX, maxY = -minX;
  for (const PointF& p : points_) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

RectI Path::GetWorldBoundsI() const {
  const RectF b = GetBounds();
  auto clampInt = [](double v) {
    // Non-finite bounds give 0 and values past the int32 range saturate, so the cast below never
    // overflows.
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
  };
  const int32_t x0 = clampInt(std::floor(b.x)), y0 = clampInt(std::floor(b.y));
  const int32_t x1 = clampInt(std::ceil(double(b.x) + b.width));
  const int32_t y1 = clampInt(std::ceil(double(b.y) + b.height));
  // Sizes are taken in 64 bits: from x0 = -2^31 to x1 = 2^31-1 the difference would not fit an
  // int32, so it is capped at INT32_MAX.
  return {x0, y0, static_cast<int32_t>(std::min<int64_t>(int64_t{x1} - x0, INT32_MAX)),
          static_cast<int32_t>(std::min<int64_t>(int64_t{y1} - y0, INT32_MAX))};
}

void Path::AddPath(const Path& other) {
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
  types_.insert(types_.end(), other.types_.begin(), other.types_.end());
  figureOpen_ = false;
}

void Path::Reset() {
  points_.clear();
  types_.clear();
  figureOpen_ = false;
}

bool Path::Assign(std::vector<PointF> points, std::vector<uint8_t> types) {
  if (points.size() != types.size()) return false;
  // Each figure starts with a start point; Béziers come in threes after an on-curve point.
  size_t i = 0;
  while (i < types.size()) {
    // Every figure must open with a start point. Empty arrays pass and give an empty path.
    if ((types[i] & kPathTypeMask) != kPathStart) return false;
    ++i;
    while (i < types.size() && (types[i] & kPathTypeMask) != kPathStart) {
      const uint8_t kind = types[i] & kPathTypeMask;
      if (kind == kPathLine) {
        ++i;
      } else if (kind == kPathBezier) {
        // A Bézier needs three points in a row. For types {Start, Bez, Bez, Bez}, i=1 passes
        // because 1+2 < 4, then i becomes 4 and the figure ends.
        if (i + 2 >= types.size() || (types[i + 1] & kPathTypeMask) != kPathBezier ||
            (types[i + 2] & kPathTypeMask) != kPathBezier)
          return false;
        i += 3;
      } else {
        return false;
      }
    }
  }
  points_ = std::move(points);
  types_ = std::move(types);
  // Only the last figure decides whether later segments join: they do unless its last point
  // carries the close flag.
  figureOpen_ = !types_.empty() && !(types_.back() & kPathCloseSubpath);
  return true;
}

}  // namespace vx::gfx
