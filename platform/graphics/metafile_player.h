#pragma once

#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"

namespace vx::gfx {

// How a playback may draw; the defaults are the fast ones. Turning a choice off gives the plain
// cairo result, for comparisons and measurements.
struct PlaybackOptions {
  // Glyph-sized fills taken from the process's glyph mask cache instead of filled as paths.
  bool glyphMaskCache = true;
};

// Plays a metafile onto a bitmap: the frame is scaled to the whole bitmap and turned clockwise
// by `rotation` degrees (0, 90, 180, 270 or their negatives, a negative turn being the
// counter-clockwise one); any other rotation draws nothing. Records that cannot be drawn (a
// singular transform, a coordinate that is not a number, damaged data) spoil only themselves.
void PlayMetafile(const Metafile& metafile, Bitmap& target, int rotation = 0,
                  const PlaybackOptions& options = {});

// The top-left width x height of `target` (cut to its size) painted white, then the metafile,
// when there is one, played onto the whole target: a page that was not drawn is still a page.
void PlayOnWhite(const Metafile* metafile, Bitmap& target, int width, int height, int rotation = 0,
                 const PlaybackOptions& options = {});

// A white bitmap of the given size with the metafile played onto it.
Bitmap RenderMetafile(const Metafile& metafile, int width, int height, int rotation = 0,
                      const PlaybackOptions& options = {});

}  // namespace vx::gfx
