#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/drawing.h"
#include "platform/graphics/geometry.h"

namespace vx::gfx {

// Point kinds of a path, as the metafile stores them.
enum PathPointType : uint8_t {
  kPathStart = 0,
  kPathLine = 1,
  kPathBezier = 3,
  kPathTypeMask = 0x0F,
  kPathCloseSubpath = 0x80,
};

// A path of figures made of lines and cubic Béziers. Segments added while a figure is open
// join it (a gap to the new segment's start becomes a line); StartFigure and CloseFigure end it.
class Path {
 public:
  Path() = default;
  explicit Path(FillMode mode) : fillMode_(mode) {}

  FillMode GetFillMode() const { return fillMode_; }
  void SetFillMode(FillMode mode) { fillMode_ = mode; }

  void StartFigure() { figureOpen_ = false; }
  void CloseFigure();
  void AddLine(PointF from, PointF to);
  void AddBezier(PointF p0, PointF c1, PointF c2, PointF p3);
  void AddRectangle(const RectF& rect);
  // Appends the figures of `other` as figures of their own.
  void AddPath(const Path& other);
  // Moves every point through the matrix (Béziers stay Béziers).
  void Transform(const Matrix& m);
  // The bounds of all points in whole units: floor of the minimum, ceiling of the maximum.
  RectI GetWorldBoundsI() const;
  RectF GetBounds() const;
  void Reset();

  size_t PointCount() const { return points_.size(); }
  const std::vector<PointF>& Points() const { return points_; }
  const std::vector<uint8_t>& Types() const { return types_; }
  // Rebuilds a path from stored points and types (the metafile reader); false when the types do
  // not make a well-formed path.
  bool Assign(std::vector<PointF> points, std::vector<uint8_t> types);

 private:
  void MoveOrJoin(PointF p);

  FillMode fillMode_ = FillMode::Alternate;
  std::vector<PointF> points_;
  std::vector<uint8_t> types_;
  bool figureOpen_ = false;
};

}  // namespace vx::gfx
