/*
 * Replays device figures as cairo path commands (moves, lines, cubic curves, closes) and sets
 * solid colour sources for the drawing that follows.
 */
#include "platform/graphics/cairo_paths.h"

namespace vx::gfx {

void EmitDevicePath(cairo_t* cr, const DevicePath& path) {
  cairo_new_path(cr);
  for (const DeviceFigure& f : path) {
    // A figure without points adds nothing, not even a move.
    if (f.points.empty()) continue;
    cairo_move_to(cr, f.points[0].x, f.points[0].y);
    size_t i = 1;
    while (i < f.points.size()) {
      // A point marked bezier takes the two after it as one cubic segment, but only when both
      // exist; with four points and bezier[1] set, points 1 to 3 make one curve and i reaches 4.
      if (f.bezier[i] && i + 2 < f.points.size()) {
        cairo_curve_to(cr, f.points[i].x, f.points[i].y, f.points[i + 1].x, f.points[i + 1].y,
                       f.points[i + 2].x, f.points[i + 2].y);
        i += 3;
      } else {
        cairo_line_to(cr, f.points[i].x, f.points[i].y);
        ++i;
      }
    }
    if (f.closed) cairo_close_path(cr);
  }
}

void SetSourceArgb(cairo_t* cr, Argb c) {
  // Each 0..255 channel becomes cairo's 0..1 range.
  cairo_set_source_rgba(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0,
                        AlphaOf(c) / 255.0);
}

}  // namespace vx::gfx
