/*
 * Draws pens whose start or end cap is larger than the cap cairo strokes the line with. The line
 * is stroked with the smaller cap, and AddLargerEndCaps adds a circle or a half-square at each
 * open figure's start or end that needs the larger cap. It adds one only where the dash pattern is
 * on at that point. OutwardDirection gives each end's direction, and FigureLength gives the
 * distance to the end for the dash test.
 */
#include "platform/graphics/stroke_caps.h"

#include <cmath>

namespace vx::gfx {
namespace {

// Ranks caps as flat and any other 0, round 1, square 2; SmallerCap and the growth checks compare
// these ranks.
int CapSize(LineCap cap) {
  switch (cap) {
    case LineCap::Square:
      return 2;
    case LineCap::Round:
      return 1;
    default:
      return 0;
  }
}

double Distance(DevicePoint a, DevicePoint b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

// The length of a figure, Béziers measured along 16 chords.
double FigureLength(const DeviceFigure& f) {
  double length = 0;
  for (size_t i = 1; i < f.points.size();) {
    // A point flagged as Bézier starts a cubic with the next two points; if fewer than two points
    // follow it, the segment is measured as a straight line.
    if (f.bezier[i] && i + 2 < f.points.size()) {
      const DevicePoint p0 = f.points[i - 1], c1 = f.points[i], c2 = f.points[i + 1],
                        p3 = f.points[i + 2];
      DevicePoint prev = p0;
      // Sums 16 chords at t = 1/16 … 1, so a curve is measured slightly short of its true length.
      for (int s = 1; s <= 16; ++s) {
        const double t = s / 16.0, u = 1 - t;
        const DevicePoint p{
            u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
        length += Distance(prev, p);
        prev = p;
      }
      i += 3;
    } else {
      length += Distance(f.points[i - 1], f.points[i]);
      ++i;
    }
  }
  return length;
}

// Whether the dash pattern draws at distance `s` from the figure's start.
bool DashOnAt(const std::vector<double>& dashes, double offset, double s) {
  if (dashes.empty()) return true;
  double period = 0;
  for (double d : dashes) period += d;
  // fmod keeps the sign of a negative offset, and adding one period brings the phase into [0,
  // period). For dashes {4, 2}, offset −1 and s 0, the phase is 5, which falls in the gap, so the
  // result is false.
  double phase = std::fmod(offset + s, period);
  if (phase < 0) phase += period;
  for (size_t i = 0; i < dashes.size(); ++i) {
    // Even entries are dashes and odd entries are gaps. A phase exactly at the end of a dash still
    // counts as on.
    if (phase < dashes[i] || (phase == dashes[i] && i % 2 == 0)) return i % 2 == 0;
    phase -= dashes[i];
  }
  return false;
}

// The outward direction at an end: away from the first point that differs from it.
bool OutwardDirection(const DeviceFigure& f, bool atStart, double& dx, double& dy) {
  const size_t n = f.points.size();
  const DevicePoint p = atStart ? f.points.front() : f.points.back();
  for (size_t k = 1; k < n; ++k) {
    const DevicePoint q = atStart ? f.points[k] : f.points[n - 1 - k];
    const double len = Distance(p, q);
    // Points within 1e-9 of the end are skipped as repeats, so an end that repeats its point still
    // gets a direction from the first distinct one.
    if (len > 1e-9) {
      dx = (p.x - q.x) / len;
      dy = (p.y - q.y) / len;
      return true;
    }
  }
  return false;
}

void AddCap(cairo_t* cr, DevicePoint p, double dx, double dy, double half, LineCap cap) {
  if (cap == LineCap::Round) {
    cairo_new_sub_path(cr);
    // A round cap is the whole circle of radius `half` around the end; the part inside the line
    // overlaps the stroke.
    cairo_arc(cr, p.x, p.y, half, 0, 2 * M_PI);
    cairo_close_path(cr);
    return;
  }
  // Square: the half of a square of side `width` that lies beyond the end.
  const double nx = -dy * half, ny = dx * half;
  cairo_move_to(cr, p.x + nx, p.y + ny);
  cairo_line_to(cr, p.x + nx + dx * half, p.y + ny + dy * half);
  cairo_line_to(cr, p.x - nx + dx * half, p.y - ny + dy * half);
  cairo_line_to(cr, p.x - nx, p.y - ny);
  cairo_close_path(cr);
}

}  // namespace

LineCap DrawableCap(LineCap cap) {
  return cap == LineCap::Triangle ? LineCap::Flat : cap;
}

LineCap SmallerCap(LineCap a, LineCap b) {
  return CapSize(a) <= CapSize(b) ? a : b;
}

bool NeedsLargerEndCaps(LineCap drawn, LineCap start, LineCap end) {
  return CapSize(start) > CapSize(drawn) || CapSize(end) > CapSize(drawn);
}

bool AddLargerEndCaps(cairo_t* cr, const DevicePath& figures, double width, LineCap drawn,
                      LineCap start, LineCap end, const std::vector<double>& dashes,
                      double dashOffset) {
  const bool growStart = CapSize(start) > CapSize(drawn);
  const bool growEnd = CapSize(end) > CapSize(drawn);
  // Returns false, leaving cr's path untouched, when no cap grows or the width is not positive.
  // Otherwise the path is cleared first, so it holds only cap shapes.
  if (!NeedsLargerEndCaps(drawn, start, end) || width <= 0) return false;
  bool added = false;
  cairo_new_path(cr);
  for (const DeviceFigure& f : figures) {
    // Closed figures have no ends to cap.
    if (f.closed || f.points.size() < 2) continue;
    double dx, dy;
    if (!OutwardDirection(f, true, dx, dy)) continue;  // a figure of one point has no direction
    if (growStart && DashOnAt(dashes, dashOffset, 0)) {
      AddCap(cr, f.points.front(), dx, dy, width / 2, start);
      added = true;
    }
    // The end's direction is found separately, walking inward from the last point.
    if (growEnd && OutwardDirection(f, false, dx, dy) &&
        DashOnAt(dashes, dashOffset, FigureLength(f))) {
      AddCap(cr, f.points.back(), dx, dy, width / 2, end);
      added = true;
    }
  }
  return added;
}

}  // namespace vx::gfx
