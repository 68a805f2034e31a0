#include "platform/graphics/glyph_mask_raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/drawing.h"

namespace vx::gfx {
namespace {

// The grid of cairo's antialiasing scan converter, which fills the same outlines on the page when
// the cache is off: 1/256 pixel across, 15 sample rows down each pixel row, each sampled at its
// middle; curves cut into lines until no control point lies further than a tenth of a pixel
// from its chord (cairo's default tolerance). Matching it keeps cached glyphs within rounding of
// uncached ones; exact-area rasterising differed by more on small text.
constexpr int kFrac = 256;
constexpr int kRows = 15;
constexpr double kTolerance = 0.1;
constexpr int kMaxSplitDepth = 16;

using SurfaceHandle = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextHandle = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

struct Fixed {
  int64_t x, y;  // 1/256 pixel
};

// An edge as the sweep steps it down the sample rows [top, bottom).
struct SweepEdge {
  double x;     // at the current row's middle, 1/256 pixel, biased by a half for rounding
  double step;  // per sample row
  int32_t top, bottom;
  int32_t dir;
  int32_t cell;  // x rounded, for the current row
};

// Per thread: the arrays a mask is built in, kept from glyph to glyph.
struct Scratch {
  std::vector<Fixed> polygons;     // every figure as a closed polygon, one after the other
  std::vector<size_t> figureEnds;  // where each figure's points end in `polygons`
  std::vector<SweepEdge> sweep;    // by top row
  std::vector<SweepEdge*> active;
  std::vector<int32_t> partial;  // per pixel of a row: coverage of cut pixels, 1/256 × rows
  std::vector<int32_t> full;     // per pixel of a row: whole-pixel runs as differences
  struct Edge {
    Fixed a, b;  // a above b
    int dir;
  };
  std::vector<Edge> edges;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// Rounded half up, as cairo rounds; `v` is never negative here (points lie inside the mask),
// so truncation does it without a library call.
int64_t ToFixed(double v) {
  return int64_t(v * kFrac + 0.5);
}

double ToDouble(int64_t v) {
  return double(v) / kFrac;
}

Fixed Half(Fixed a, Fixed b) {
  return {a.x + ((b.x - a.x) >> 1), a.y + ((b.y - a.y) >> 1)};
}

// The larger squared distance of the two controls from the chord (the chord's ends when the
// foot falls outside it).
double SplineError(Fixed a, Fixed b, Fixed c, Fixed d) {
  double bdx = ToDouble(b.x - a.x), bdy = ToDouble(b.y - a.y);
  double cdx = ToDouble(c.x - a.x), cdy = ToDouble(c.y - a.y);
  if (a.x != d.x || a.y != d.y) {
    const double dx = ToDouble(d.x - a.x), dy = ToDouble(d.y - a.y);
    const double v = dx * dx + dy * dy;
    for (double* p : {&bdx, &cdx}) {
      double& px = *p;
      double& py = p == &bdx ? bdy : cdy;
      const double u = px * dx + py * dy;
      if (u <= 0) continue;
      if (u >= v) {
        px -= dx;
        py -= dy;
      } else {
        px -= u / v * dx;
        py -= u / v * dy;
      }
    }
  }
  return std::max(bdx * bdx + bdy * bdy, cdx * cdx + cdy * cdy);
}

void AddCubic(Fixed a, Fixed b, Fixed c, Fixed d, int depth, std::vector<Fixed>& out) {
  if (depth >= kMaxSplitDepth || SplineError(a, b, c, d) < kTolerance * kTolerance) {
    out.push_back(d);
    return;
  }
  const Fixed ab = Half(a, b), bc = Half(b, c), cd = Half(c, d);
  const Fixed abbc = Half(ab, bc), bccd = Half(bc, cd);
  const Fixed mid = Half(abbc, bccd);
  AddCubic(a, ab, abbc, mid, depth + 1, out);
  AddCubic(mid, bccd, cd, d, depth + 1, out);
}

// The sample row (of all rows down the mask) nearest to `y`, as cairo rounds edge ends.
int64_t SampleRow(int64_t y) {
  return (y * kRows + kFrac / 2) >> 8;
}

// The figures' edges that cross sample rows (horizontal ones do not), pointing down, with
// the direction they had; true when every edge is axis-parallel.
bool CollectEdges(Scratch& s) {
  s.edges.clear();
  bool rectilinear = true;
  size_t begin = 0;
  for (size_t end : s.figureEnds) {
    for (size_t k = begin; k < end; ++k) {
      const Fixed a = s.polygons[k], b = s.polygons[k + 1 < end ? k + 1 : begin];
      rectilinear = rectilinear && (a.x == b.x || a.y == b.y);
      if (a.y < b.y)
        s.edges.push_back({a, b, 1});
      else if (a.y > b.y)
        s.edges.push_back({b, a, -1});
    }
    begin = end;
  }
  return rectilinear;
}

// cairo's own fill of the figures: for outlines of axis-parallel lines only, which cairo fills
// as boxes of exact area rather than through its scan converter.
bool FillWithCairo(const Scratch& s, FillMode fill, uint8_t* pixels, int width, int height,
                   int stride) {
  if (stride != cairo_format_stride_for_width(CAIRO_FORMAT_A8, width)) return false;
  const SurfaceHandle surface(
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_A8, width, height, stride),
      cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  const ContextHandle context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  size_t begin = 0;
  for (size_t end : s.figureEnds) {
    for (size_t k = begin; k < end; ++k) {
      const double x = ToDouble(s.polygons[k].x), y = ToDouble(s.polygons[k].y);
      if (k == begin)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    begin = end;
  }
  cairo_set_fill_rule(
      cr, fill == FillMode::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  const bool filled = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  // The surface borrows the caller's bytes: nothing of it may outlive this call.
  cairo_surface_finish(surface.get());
  return filled;
}

}  // namespace

bool RasterizeGlyphMask(const Path& path, const Matrix& toMask, uint8_t* pixels, int width,
                        int height, int stride) {
  const auto& pts = path.Points();
  const auto& types = path.Types();
  if (pts.empty() || width <= 0 || height <= 0 || stride < width) return false;
  Scratch& s = ThreadScratch();
  s.polygons.clear();
  s.figureEnds.clear();
  const auto at = [&](size_t i, Fixed& out) {
    double x = pts[i].x, y = pts[i].y;
    toMask.Apply(x, y);
    if (!(x >= 0 && x <= width && y >= 0 && y <= height)) return false;
    out = {ToFixed(x), ToFixed(y)};
    return true;
  };
  // Figures split and curves told from lines as the path is drawn elsewhere: a figure ends at
  // the next start or after a closing point (fills close every figure), and runs of curve points
  // make cubic segments in threes; a run cut short ends in lines.
  for (size_t i = 0; i < pts.size();) {
    size_t end = i + 1;
    while (end < pts.size() && (types[end - 1] & kPathCloseSubpath) == 0 &&
           (types[end] & kPathTypeMask) != kPathStart)
      ++end;
    Fixed p;
    if (!at(i, p)) return false;
    s.polygons.push_back(p);
    for (size_t k = i + 1, run = 0; k < end;) {
      const bool curveStart = (types[k] & kPathTypeMask) == kPathBezier && run % 3 == 0;
      if (curveStart && k + 2 < end) {
        Fixed b, c, d;
        if (!at(k, b) || !at(k + 1, c) || !at(k + 2, d)) return false;
        // Runs count every curve point, as the figure's curves are marked elsewhere.
        for (size_t j = k; j < k + 3; ++j)
          run = (types[j] & kPathTypeMask) == kPathBezier ? run + 1 : 0;
        AddCubic(s.polygons.back(), b, c, d, 0, s.polygons);
        k += 3;
      } else {
        run = (types[k] & kPathTypeMask) == kPathBezier ? run + 1 : 0;
        if (!at(k, p)) return false;
        s.polygons.push_back(p);
        ++k;
      }
    }
    s.figureEnds.push_back(s.polygons.size());
    i = end;
  }
  if (CollectEdges(s)) return FillWithCairo(s, path.GetFillMode(), pixels, width, height, stride);

  // Each edge crosses the sample rows from its rounded top to its rounded bottom, at the x of
  // each row's middle rounded to the grid. Rows are swept top-down with the edges crossing them
  // kept in x order.
  const int32_t rows = height * kRows;
  s.sweep.clear();
  for (const Scratch::Edge& e : s.edges) {
    const int32_t top = int32_t(std::max<int64_t>(SampleRow(e.a.y), 0));
    const int32_t bottom = int32_t(std::min<int64_t>(SampleRow(e.b.y), rows));
    if (bottom <= top) continue;
    const double slope = double(e.b.x - e.a.x) / double(e.b.y - e.a.y);
    // Biased by a half so that truncation rounds half up (x is never negative).
    const double x =
        double(e.a.x) + ((double(top) + 0.5) * kFrac / kRows - double(e.a.y)) * slope + 0.5;
    s.sweep.push_back({x, slope * kFrac / kRows, top, bottom, e.dir, 0});
  }
  std::sort(s.sweep.begin(), s.sweep.end(),
            [](const SweepEdge& a, const SweepEdge& b) { return a.top < b.top; });

  const int32_t mask = path.GetFillMode() == FillMode::Winding ? -1 : 1;
  const int32_t maxX = width * kFrac;
  s.partial.assign(size_t(width) + 1, 0);
  s.full.assign(size_t(width) + 1, 0);
  s.active.clear();
  size_t waiting = 0;  // the first edge of `sweep` not yet active
  for (int py = 0; py < height; ++py) {
    const int32_t rowTop = py * kRows;
    if (s.active.empty() && (waiting == s.sweep.size() || s.sweep[waiting].top >= rowTop + kRows))
      continue;
    for (int32_t r = rowTop; r < rowTop + kRows; ++r) {
      while (waiting < s.sweep.size() && s.sweep[waiting].top == r)
        s.active.push_back(&s.sweep[waiting++]);
      // Edges ending above this row leave; the others sort by their x here.
      size_t kept = 0;
      for (SweepEdge* e : s.active) {
        if (e->bottom <= r) continue;
        e->cell = int32_t(e->x);
        SweepEdge** d = s.active.data() + kept++;
        for (; d > s.active.data() && (*(d - 1))->cell > e->cell; --d) *d = *(d - 1);
        *d = e;
      }
      s.active.resize(kept);
      int32_t winding = 0, start = 0;
      for (SweepEdge* e : s.active) {
        const bool wasIn = (winding & mask) != 0;
        winding += e->dir;
        const bool isIn = (winding & mask) != 0;
        e->x += e->step;
        if (!wasIn && isIn) start = e->cell;
        if (!wasIn || isIn) continue;
        const int32_t x0 = std::clamp(start, 0, maxX), x1 = std::clamp(e->cell, 0, maxX);
        if (x1 <= x0) continue;
        const int32_t i0 = x0 >> 8, f0 = x0 & (kFrac - 1);
        const int32_t i1 = x1 >> 8, f1 = x1 & (kFrac - 1);
        if (i0 == i1) {
          s.partial[size_t(i0)] += f1 - f0;
        } else {
          s.partial[size_t(i0)] += kFrac - f0;
          ++s.full[size_t(i0) + 1];
          --s.full[size_t(i1)];
          s.partial[size_t(i1)] += f1;
        }
      }
    }
    uint8_t* out = pixels + size_t(py) * stride;
    int32_t run = 0;
    for (int x = 0; x < width; ++x) {
      run += s.full[size_t(x)];
      const int32_t area = run * kFrac + s.partial[size_t(x)];  // of kFrac × kRows
      out[x] = uint8_t(std::min<int32_t>(255, (area * 255 + kFrac * kRows / 2) / (kFrac * kRows)));
      s.full[size_t(x)] = 0;
      s.partial[size_t(x)] = 0;
    }
    s.full[size_t(width)] = 0;
    s.partial[size_t(width)] = 0;
  }
  return true;
}

}  // namespace vx::gfx
