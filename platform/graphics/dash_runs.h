#pragma once

#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/path_clipping.h"

namespace vx::gfx {

// cairo walks every dash of a dashed line, seen or not: a line reaching far past the tile with a
// fine pattern takes seconds per segment. When `figures` (in the stroke's own space, taken to
// device pixels by `toDevice`) would make more than `maxDashes` dashes of the pattern's
// `period`, this keeps of each straight figure only the runs that pass within `margin` pixels
// of the tile (width × height from the origin), and answers true. Each run starts a whole
// number of periods from its figure's start (reaching back along its first segment, outside
// the margin), so the runs stroked as one path draw the same dashes near the tile. Figures with
// Béziers are kept whole. False, with `runs` empty, when the path is short enough as it is.
bool DashRunsNearTile(const DevicePath& figures, const Matrix& toDevice, double period,
                      double maxDashes, double margin, double width, double height,
                      DevicePath& runs);

}  // namespace vx::gfx
