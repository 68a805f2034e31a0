/*
 * Builds paths as lists of subpaths. TvxPDPath keeps a move as a pending point and opens a subpath
 * only when a line, curve or close follows. It counts every point of all its subpaths in points_,
 * refuses additions past kMaxPoints and marks itself truncated.
 */
#include "engine/render/path.h"

namespace vx {

TvxPDSubPath::TvxPDSubPath(double x, double y) {
  points_.push_back({x, y, false});
}

void TvxPDSubPath::LineTo(double x, double y) {
  points_.push_back({x, y, false});
  // The first segment replaces the bare start's count of 1 rather than adding to it. A start alone
  // counts 1, one line counts 1, and two lines count 2.
  if (hasSegment_) ++segmentCount_;
  hasSegment_ = true;
}

void TvxPDSubPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  points_.push_back({x1, y1, true});
  points_.push_back({x2, y2, true});
  points_.push_back({x3, y3, false});
  if (hasSegment_) ++segmentCount_;
  hasSegment_ = true;
}

void TvxPDSubPath::Close() {
  const Point& first = points_.front();
  const Point& last = points_.back();
  // Close adds at most one point.
  if (last.x != first.x || last.y != first.y) LineTo(first.x, first.y);
  closed_ = true;
}

bool TvxPDSubPath::IsCurve(int32_t i) const {
  return i >= 0 && i < GetPointCount() && points_[static_cast<size_t>(i)].curve;
}

double TvxPDSubPath::GetX(int32_t i) const {
  // The constructor always stores a start point, so back() always has a point to return.
  return i >= 0 && i < GetPointCount() ? points_[static_cast<size_t>(i)].x : points_.back().x;
}

double TvxPDSubPath::GetY(int32_t i) const {
  return i >= 0 && i < GetPointCount() ? points_[static_cast<size_t>(i)].y : points_.back().y;
}

void TvxPDPath::MoveTo(double x, double y) {
  pending_ = true;
  pendingX_ = x;
  pendingY_ = y;
}

bool TvxPDPath::Room(int64_t n) {
  // A new subpath adds its start point too.
  const int64_t start = pending_ || subPaths_.empty() ? 1 : 0;
  if (points_ + start + n <= kMaxPoints) return true;
  truncated_ = true;
  return false;
}

TvxPDSubPath& TvxPDPath::Current() {
  if (pending_) {
    ++points_;
    subPaths_.emplace_back(pendingX_, pendingY_);
    pending_ = false;
  } else if (subPaths_.empty()) {
    ++points_;
    subPaths_.emplace_back(0.0, 0.0);  // callers check IsCurrentPoint; never index nothing
  }
  return subPaths_.back();
}

void TvxPDPath::LineTo(double x, double y) {
  if (!Room(1)) return;
  // points_ counts this line's point here; Current adds one more itself when it opens a subpath,
  // matching Room.
  ++points_;
  Current().LineTo(x, y);
}

void TvxPDPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (!Room(3)) return;
  points_ += 3;
  Current().CurveTo(x1, y1, x2, y2, x3, y3);
}

void TvxPDPath::ClosePath() {
  if (!Room(1)) return;
  TvxPDSubPath& sp = Current();
  const int32_t before = sp.GetPointCount();
  sp.Close();
  // Counts what Close actually added, which is 0 or 1.
  points_ += sp.GetPointCount() - before;
}

// Resetting points_ gives the next path the full kMaxPoints again.
void TvxPDPath::Clear() {
  points_ = 0;
  truncated_ = false;
  pending_ = false;
  pendingX_ = pendingY_ = 0;
  subPaths_.clear();
}

const TvxPDSubPath* TvxPDPath::GetSubPath(int32_t i) const {
  return i >= 0 && i < GetSubPathCount() ? &subPaths_[static_cast<size_t>(i)] : nullptr;
}

double TvxPDPath::GetLastX() const {
  return subPaths_.empty() ? 0 : subPaths_.back().GetLastX();
}
double TvxPDPath::GetLastY() const {
  return subPaths_.empty() ? 0 : subPaths_.back().GetLastY();
}

}  // namespace vx
