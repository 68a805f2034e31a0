#pragma once

#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"

namespace vx::gfx {

// Plays a metafile onto a bitmap: the frame is scaled to the whole bitmap and turned clockwise
// by `rotation` degrees (0, 90, 180, 270 or their negatives, a negative turn being the
// counter-clockwise one); any other rotation draws nothing. Records that cannot be drawn (a
// singular transform, a coordinate that is not a number, damaged data) spoil only themselves.
void PlayMetafile(const Metafile& metafile, Bitmap& target, int rotation = 0);

// A white bitmap of the given size with the metafile played onto it.
Bitmap RenderMetafile(const Metafile& metafile, int width, int height, int rotation = 0);

}  // namespace vx::gfx
