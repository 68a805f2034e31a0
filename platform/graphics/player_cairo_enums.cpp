/*
 * Maps the recording's cap, join and interpolation values to cairo's, and page units to pixels per
 * unit. Values not listed fall back to butt caps, miter joins, CAIRO_FILTER_GOOD and a scale of 1.
 */
#include "platform/graphics/player_cairo_enums.h"

namespace vx::gfx {

cairo_line_cap_t CairoCap(LineCap cap) {
  switch (cap) {
    case LineCap::Square:
      return CAIRO_LINE_CAP_SQUARE;
    case LineCap::Round:
      return CAIRO_LINE_CAP_ROUND;
    default:
      return CAIRO_LINE_CAP_BUTT;
  }
}

cairo_line_join_t CairoJoin(LineJoin join) {
  switch (join) {
    case LineJoin::Bevel:
      return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Round:
      return CAIRO_LINE_JOIN_ROUND;
    default:
      return CAIRO_LINE_JOIN_MITER;
  }
}

cairo_filter_t CairoFilter(uint16_t mode) {
  switch (InterpolationMode(mode)) {
    case InterpolationMode::NearestNeighbor:
      return CAIRO_FILTER_NEAREST;
    case InterpolationMode::Bilinear:
    case InterpolationMode::LowQuality:
      return CAIRO_FILTER_BILINEAR;
    default:
      return CAIRO_FILTER_GOOD;
  }
}

double PageUnitScale(uint16_t unit, double dpi) {
  switch (PageUnit(unit)) {
    case PageUnit::Point:
      // At 144 dpi a point spans 2 pixels. A Document unit is 1/300 inch, so at 300 dpi it spans 1
      // pixel.
      return dpi / 72.0;
    case PageUnit::Inch:
      return dpi;
    case PageUnit::Document:
      return dpi / 300.0;
    case PageUnit::Millimeter:
      return dpi / 25.4;
    default:
      return 1.0;
  }
}

}  // namespace vx::gfx
