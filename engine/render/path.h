#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/limits.h"

namespace vx {

// One subpath: its points in order, with a flag on the two control points of each Bezier
// segment. Points are plain doubles in one vector, so a long path costs no allocation per
// point.
class TvxPDSubPath {
 public:
  TvxPDSubPath(double x, double y);

  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Appends a line back to the first point unless the last point already is the first one.
  void Close();

  // Whether point i is a Bezier control point; false past the end.
  bool IsCurve(int32_t i) const;
  // 1 for a bare start point; one per line or curve after that (a curve counts once).
  int32_t GetSegmentCount() const { return segmentCount_; }
  bool IsClosed() const { return closed_; }
  int32_t GetPointCount() const { return static_cast<int32_t>(points_.size()); }
  // Point i; the last point when i is past the end.
  double GetX(int32_t i) const;
  double GetY(int32_t i) const;
  // The subpath's real last point (not the point at index segment count - 1, which a curve
  // or the bare start point would mistake for it).
  double GetLastX() const { return points_.back().x; }
  double GetLastY() const { return points_.back().y; }

 private:
  struct Point {
    double x, y;
    bool curve;
  };
  std::vector<Point> points_;
  int32_t segmentCount_ = 1;
  bool hasSegment_ = false;
  bool closed_ = false;
};

// The path under construction: a move only records a pending point; the next line, curve or
// close turns it into a new subpath.
class TvxPDPath {
 public:
  // Points beyond this many in one path are dropped (with the segments they would make): far
  // above real drawings, it keeps a damaged stream of endless lines from exhausting memory.
  static constexpr int64_t kMaxPoints = limits::kPathPoints;

  TvxPDPath() = default;

  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void ClosePath();
  void Clear();

  // nullptr past the end.
  const TvxPDSubPath* GetSubPath(int32_t i) const;
  int32_t GetSubPathCount() const { return static_cast<int32_t>(subPaths_.size()); }
  bool IsCurrentPoint() const { return pending_ || !subPaths_.empty(); }
  bool IsPath() const { return !subPaths_.empty(); }
  bool HasPendingMove() const { return pending_; }
  double GetPendingX() const { return pendingX_; }
  double GetPendingY() const { return pendingY_; }
  // Those of the last subpath; 0 without one.
  double GetLastX() const;
  double GetLastY() const;
  // Whether points were dropped at kMaxPoints.
  bool IsTruncated() const { return truncated_; }

 private:
  TvxPDSubPath& Current();
  // Whether `n` more points fit; sets the truncated flag when not.
  bool Room(int64_t n);

  int64_t points_ = 0;
  bool truncated_ = false;
  bool pending_ = false;
  double pendingX_ = 0, pendingY_ = 0;
  std::vector<TvxPDSubPath> subPaths_;
};

}  // namespace vx
