#pragma once

#include <cairo.h>

#include <cstdint>

#include "platform/graphics/drawing.h"

// The recording's pen styles and image filters as cairo's, and its page units in pixels.
namespace vx::gfx {

cairo_line_cap_t CairoCap(LineCap cap);
cairo_line_join_t CairoJoin(LineJoin join);
// `mode`: an InterpolationMode.
cairo_filter_t CairoFilter(uint16_t mode);
// Pixels a `unit` (a PageUnit) spans at `dpi`; 1 for pixels and any other unit.
double PageUnitScale(uint16_t unit, double dpi);

}  // namespace vx::gfx
