#include "platform/graphics/glyph_mask_raster.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/graphics/drawing.h"

namespace vx::gfx {
namespace {

using SurfaceHandle = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextHandle = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

}  // namespace

bool RasterizeGlyphMask(const Path& path, const Matrix& toMask, uint8_t* pixels, int width,
                        int height, int stride) {
  const auto& pts = path.Points();
  const auto& types = path.Types();
  if (pts.empty() || width <= 0 || height <= 0 || stride < width) return false;
  for (const PointF& p : pts) {
    double x = p.x, y = p.y;
    toMask.Apply(x, y);
    if (!(x >= 0 && x <= width && y >= 0 && y <= height)) return false;
  }
  if (stride != cairo_format_stride_for_width(CAIRO_FORMAT_A8, width)) return false;
  const SurfaceHandle surface(
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_A8, width, height, stride),
      cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  const ContextHandle context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  // Figures split and curves told from lines as the path is drawn elsewhere: a figure ends at
  // the next start or after a closing point (fills close every figure), and runs of curve points
  // make cubic segments in threes; a run cut short ends in lines.
  std::vector<uint8_t> bezier;
  for (size_t i = 0; i < pts.size();) {
    size_t end = i + 1;
    while (end < pts.size() && (types[end - 1] & kPathCloseSubpath) == 0 &&
           (types[end] & kPathTypeMask) != kPathStart)
      ++end;
    const size_t n = end - i;
    bezier.assign(n, 0);
    for (size_t k = 1, run = 0; k < n; ++k) {
      if ((types[i + k] & kPathTypeMask) == kPathBezier) {
        if (run % 3 == 0) bezier[k] = 1;
        ++run;
      } else {
        run = 0;
      }
    }
    const auto at = [&](size_t k, double& x, double& y) {
      x = pts[i + k].x;
      y = pts[i + k].y;
      toMask.Apply(x, y);
    };
    double x, y, x2, y2, x3, y3;
    at(0, x, y);
    cairo_move_to(cr, x, y);
    for (size_t k = 1; k < n;) {
      if (bezier[k] && k + 2 < n) {
        at(k, x, y);
        at(k + 1, x2, y2);
        at(k + 2, x3, y3);
        cairo_curve_to(cr, x, y, x2, y2, x3, y3);
        k += 3;
      } else {
        at(k, x, y);
        cairo_line_to(cr, x, y);
        ++k;
      }
    }
    cairo_close_path(cr);
    i = end;
  }
  cairo_set_fill_rule(cr, path.GetFillMode() == FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                  : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  const bool filled = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  // The surface borrows the caller's bytes: nothing of it may outlive this call.
  cairo_surface_finish(surface.get());
  return filled;
}

}  // namespace vx::gfx
