#pragma once

#include <cairo.h>

#include "platform/graphics/drawing.h"
#include "platform/graphics/path_clipping.h"

namespace vx::gfx {

// Replaces the current path of `cr` with the figures of `path` (in cairo's user space).
void EmitDevicePath(cairo_t* cr, const DevicePath& path);

// A solid source of the straight ARGB colour.
void SetSourceArgb(cairo_t* cr, Argb c);

}  // namespace vx::gfx
