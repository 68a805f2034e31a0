#pragma once

#include "platform/graphics/geometry.h"

namespace vx::gfx {

// Maps the frame onto a target of the given size, turned clockwise.
bool BaseTransform(double frameW, double frameH, int width, int height, int rotation, Matrix& base);

}  // namespace vx::gfx
