#pragma once

#include <cairo.h>

#include <vector>

#include "platform/graphics/drawing.h"
#include "platform/graphics/path_clipping.h"

namespace vx::gfx {

// cairo strokes every end of a line, and every end of every dash, with one cap; a pen has a
// start cap, an end cap and a cap for the ends inside a dashed line. The line is stroked with
// the smaller cap, and this adds to the current path of `cr` the shapes that grow the start and
// end of each open figure to a larger cap (square over round over flat), where the dash pattern
// is on there. Figures and lengths are in the stroke's own coordinates.
// Returns whether any shape was added.
bool AddLargerEndCaps(cairo_t* cr, const DevicePath& figures, double width, LineCap drawn,
                      LineCap start, LineCap end, const std::vector<double>& dashes,
                      double dashOffset);

// The cap cairo draws for a pen cap (triangles are drawn flat).
LineCap DrawableCap(LineCap cap);
// The smaller of two caps: flat, then round, then square.
LineCap SmallerCap(LineCap a, LineCap b);
// Whether AddLargerEndCaps has anything to add for these caps.
bool NeedsLargerEndCaps(LineCap drawn, LineCap start, LineCap end);

}  // namespace vx::gfx
