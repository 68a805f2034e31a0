/*
 * Cuts a long dashed path down to the runs near the tile: the figures' total length is divided by
 * the period, and past maxDashes each straight figure is walked segment by segment, with each
 * segment clipped to the tile widened by the margin, consecutive inside pieces joined into runs,
 * and each run's start pulled back to a whole period from its figure's start.
 */
#include "platform/graphics/dash_runs.h"

#include <algorithm>
#include <cmath>

namespace vx::gfx {
namespace {

double Length(const DevicePoint& a, const DevicePoint& b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

DevicePoint At(const DevicePoint& a, const DevicePoint& b, double t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// The parameter range [t0, t1] of segment a-b (device pixels) inside the box; false when none.
bool InsideBox(DevicePoint a, DevicePoint b, double x0, double y0, double x1, double y1, double& t0,
               double& t1) {
  t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Each index is one box edge: p is how fast the segment moves outward through it and q how far
  // inside a starts, so edges with p below 0 raise the entry t0 and the others lower the exit t1.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge, so it is wholly outside when a lies beyond it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

bool DashRunsNearTile(const DevicePath& figures, const Matrix& toDevice, double period,
                      double maxDashes, double margin, double width, double height,
                      DevicePath& runs) {
  runs.clear();
  double length = 0;
  for (const DeviceFigure& f : figures)
    for (size_t i = 1; i < f.points.size(); ++i) length += Length(f.points[i - 1], f.points[i]);
  // The tests are negated so that a NaN period or length also answers false.
  if (!(period > 0) || !(length / period > maxDashes)) return false;
  const double x0 = -margin, y0 = -margin, x1 = width + margin, y1 = height + margin;
  for (const DeviceFigure& f : figures) {
    // Curves and lone points pass through unchanged.
    if (Curved(f) || f.points.size() < 2) {
      runs.push_back(f);
      continue;
    }
    std::vector<DevicePoint> points = f.points;
    if (f.closed) points.push_back(points.front());
    DevicePath pieces;
    DeviceFigure run;
    double along = 0;
    bool whole = true;
    // Keeps a run of two or more points as straight lines and starts a new one.
    auto finish = [&] {
      if (run.points.size() >= 2) {
        run.bezier.assign(run.points.size(), 0);
        pieces.push_back(std::move(run));
      }
      run = DeviceFigure{};
    };
    for (size_t i = 1; i < points.size(); ++i) {
      const DevicePoint a = points[i - 1], b = points[i];
      const double segment = Length(a, b);
      DevicePoint da = a, db = b;
      toDevice.Apply(da.x, da.y);
      toDevice.Apply(db.x, db.y);
      double t0, t1;
      if (!InsideBox(da, db, x0, y0, x1, y1, t0, t1)) {
        whole = false;
        finish();
      } else {
        if (t0 > 0 || run.points.empty()) {
          // For example, with along 7, segment 10, t0 0.5 and period 5, 12 mod 5 is 2, so t0 drops
          // to 0.3, which is 10 units in.
          if (t0 > 0) {
            whole = false;
            // Back to the last whole period before the cut, which lies outside the box too.
            t0 -= std::fmod(along + segment * t0, period) / segment;
          }
          finish();
          run.points.push_back(At(a, b, t0));
        }
        run.points.push_back(At(a, b, t1));
        if (t1 < 1) {
          whole = false;
          finish();
        }
      }
      along += segment;
    }
    finish();
    if (whole) {
      runs.push_back(f);  // near the tile all along: kept with its closing join
    } else {
      for (DeviceFigure& piece : pieces) runs.push_back(std::move(piece));
    }
  }
  return true;
}

}  // namespace vx::gfx
