#pragma once

#include <cstdint>

#include "platform/graphics/geometry.h"
#include "platform/graphics/path.h"

namespace vx::gfx {

// Antialiased coverage of a small filled outline under its fill rule, drawn into a zeroed 8-bit
// alpha buffer (`stride` as cairo's A8 surfaces) as cairo fills it on the page. `toMask` maps the
// path into the buffer's pixels, whose top-left corner is (0, 0); every point must land inside
// the buffer. False when the outline cannot be drawn so (the caller then fills it the usual way).
bool RasterizeGlyphMask(const Path& path, const Matrix& toMask, uint8_t* pixels, int width,
                        int height, int stride);

}  // namespace vx::gfx
