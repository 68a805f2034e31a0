/*
 * Moves paths into device space for cairo. ToDevicePath cuts the path into figures at each start
 * point or after a point with the close flag, maps every point through the matrix, and marks the
 * first control point of each Bézier triple. Figures wholly within ±guard pass through with their
 * curves. Others are flattened into polylines by Flatten and then cut at the guard square. Fills
 * and clips go through ClipPolygon, one Sutherland–Hodgman pass per edge. Strokes go through
 * ClipSegment (Liang–Barsky), one segment at a time, and come out as open polylines.
 */
#include "platform/graphics/path_clipping.h"

#include <cmath>

namespace vx::gfx {
namespace {

// Each flattened cubic becomes 32 straight segments.
constexpr int kBezierSteps = 32;

void Flatten(const DeviceFigure& f, std::vector<DevicePoint>& out) {
  out.clear();
  if (f.points.empty()) return;
  out.push_back(f.points[0]);
  for (size_t i = 1; i < f.points.size();) {
    // A Bézier mark without two points after it is taken as a plain line point.
    if (f.bezier[i] && i + 2 < f.points.size()) {
      const DevicePoint p0 = f.points[i - 1], c1 = f.points[i], c2 = f.points[i + 1],
                        p3 = f.points[i + 2];
      for (int s = 1; s <= kBezierSteps; ++s) {
        const double t = double(s) / kBezierSteps, u = 1 - t;
        // Bernstein weights: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back(
            {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y});
      }
      i += 3;
    } else {
      out.push_back(f.points[i]);
      ++i;
    }
  }
}

// Sutherland–Hodgman against one edge of the guard square; keeps winding numbers inside it.
template <typename Inside, typename Cross>
std::vector<DevicePoint> ClipEdge(const std::vector<DevicePoint>& in, Inside inside, Cross cross) {
  std::vector<DevicePoint> out;
  if (in.empty()) return out;
  // Starting from the last point makes the closing edge back to the first point get clipped too.
  DevicePoint prev = in.back();
  bool prevIn = inside(prev);
  for (const DevicePoint& p : in) {
    const bool pIn = inside(p);
    // On entering, the crossing comes before the inside point; on leaving, only the crossing is
    // kept.
    if (pIn != prevIn) out.push_back(cross(prev, p));
    if (pIn) out.push_back(p);
    prev = p;
    prevIn = pIn;
  }
  return out;
}

std::vector<DevicePoint> ClipPolygon(std::vector<DevicePoint> poly, double g) {
  auto atX = [](DevicePoint a, DevicePoint b, double x) {
    // Called only when a and b lie on opposite sides of x, so a.x != b.x and the division is
    // defined.
    const double t = (x - a.x) / (b.x - a.x);
    return DevicePoint{x, a.y + t * (b.y - a.y)};
  };
  auto atY = [](DevicePoint a, DevicePoint b, double y) {
    const double t = (y - a.y) / (b.y - a.y);
    return DevicePoint{a.x + t * (b.x - a.x), y};
  };
  // The passes run left, right, top, bottom. A polygon wholly outside the square comes out empty.
  poly = ClipEdge(
      poly, [g](DevicePoint p) { return p.x >= -g; },
      [&](DevicePoint a, DevicePoint b) { return atX(a, b, -g); });
  poly = ClipEdge(
      poly, [g](DevicePoint p) { return p.x <= g; },
      [&](DevicePoint a, DevicePoint b) { return atX(a, b, g); });
  poly = ClipEdge(
      poly, [g](DevicePoint p) { return p.y >= -g; },
      [&](DevicePoint a, DevicePoint b) { return atY(a, b, -g); });
  poly = ClipEdge(
      poly, [g](DevicePoint p) { return p.y <= g; },
      [&](DevicePoint a, DevicePoint b) { return atY(a, b, g); });
  return poly;
}

// Liang–Barsky: the part of segment a-b inside the guard square, if any.
bool ClipSegment(DevicePoint& a, DevicePoint& b, double g) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // For edge i, the point at parameter t is inside when t*p[i] <= q[i]. For example, the left edge
  // x >= -g gives p = -dx and q = a.x + g.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x + g, g - a.x, a.y + g, g - a.y};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to an edge lies wholly on one side of it, so a negative q rejects it
    // outright.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Entering edges raise t0 and leaving edges lower t1. With g=10, a=(-30,0) and b=(30,0): the
    // left edge gives t0=1/3, the right edge gives t1=2/3, and the result is (-10,0)-(10,0).
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  const DevicePoint na{a.x + t0 * dx, a.y + t0 * dy}, nb{a.x + t1 * dx, a.y + t1 * dy};
  a = na;
  b = nb;
  return true;
}

}  // namespace

// Adjugate divided by the determinant, so m must be invertible. The translation maps m's offset
// back to the origin, so m followed by the result gives the identity.
Matrix InverseOf(const Matrix& m) {
  const double det = m.Determinant();
  Matrix r;
  r.m11 = m.m22 / det;
  r.m12 = -m.m12 / det;
  r.m21 = -m.m21 / det;
  r.m22 = m.m11 / det;
  r.dx = -(m.dx * r.m11 + m.dy * r.m21);
  r.dy = -(m.dx * r.m12 + m.dy * r.m22);
  return r;
}

bool ToDevicePath(const Path& path, const Matrix& m, double guard, bool forStroke,
                  DevicePath& out) {
  out.clear();
  const auto& pts = path.Points();
  const auto& types = path.Types();
  std::vector<DevicePoint> flat;
  for (size_t i = 0; i < pts.size();) {
    DeviceFigure f;
    bool inRange = true;
    size_t j = i;
    // The figure's first point is taken whatever its type. The figure ends before the next start
    // point or right after a point with the close flag.
    do {
      double x = pts[j].x, y = pts[j].y;
      m.Apply(x, y);
      if (!std::isfinite(x) || !std::isfinite(y)) return false;
      if (std::fabs(x) > guard || std::fabs(y) > guard) inRange = false;
      f.points.push_back({x, y});
      f.bezier.push_back(0);
      if (types[j] & kPathCloseSubpath) f.closed = true;
      ++j;
    } while (j < pts.size() && (types[j] & kPathTypeMask) != kPathStart && !f.closed);
    // Mark Bézier starts: runs of Bézier points come in threes.
    for (size_t k = 1, run = 0; k < f.points.size(); ++k) {
      if ((types[i + k] & kPathTypeMask) == kPathBezier) {
        if (run % 3 == 0) f.bezier[k] = 1;
        ++run;
      } else {
        run = 0;
      }
    }
    i = j;
    // A figure within the guard keeps its curves for cairo to draw exactly.
    if (inRange) {
      out.push_back(std::move(f));
      continue;
    }
    Flatten(f, flat);
    if (!forStroke) {
      DeviceFigure c;
      // Filling closes every figure anyway, so the clipped polygon is marked closed.
      c.points = ClipPolygon(flat, guard);
      c.bezier.assign(c.points.size(), 0);
      c.closed = true;
      if (!c.points.empty()) out.push_back(std::move(c));
      continue;
    }
    // A closed stroked figure repeats its first point, so the closing side is clipped and drawn
    // too.
    if (f.closed && !flat.empty()) flat.push_back(flat.front());
    DeviceFigure piece;
    for (size_t k = 1; k < flat.size(); ++k) {
      DevicePoint a = flat[k - 1], b = flat[k];
      if (!ClipSegment(a, b, guard)) continue;
      // Clipped segments that meet exactly continue one polyline. Where the outline left the
      // square and came back, a new open piece starts.
      const bool joins =
          !piece.points.empty() && piece.points.back().x == a.x && piece.points.back().y == a.y;
      if (!joins) {
        if (!piece.points.empty()) out.push_back(std::move(piece));
        piece = DeviceFigure{};
        piece.points.push_back(a);
      }
      piece.points.push_back(b);
    }
    if (!piece.points.empty()) out.push_back(std::move(piece));
    // Flattened pieces carry no Bézier marks. This sizes every figure's marks to its points.
    for (DeviceFigure& p : out) p.bezier.resize(p.points.size(), 0);
  }
  return true;
}

}  // namespace vx::gfx
