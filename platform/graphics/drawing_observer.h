#pragma once

#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/player_clip_geometry.h"

namespace vx::gfx {

// Told what a page's playback would draw, by a playback that draws nothing (ObservePlayback).
class DrawingObserver {
 public:
  virtual ~DrawingObserver() = default;
  // Whether the playback is to find the glyph groups and tell where each lies.
  virtual bool WantsGlyphGroups() const = 0;
  // A glyph group, with the rows its outline reaches.
  virtual void GlyphGroup(const GlyphRows::Group& group) = 0;
  // A fill or stroke that each band it reaches would draw whole (a clip of curves or slants may
  // cut it, or cairo's stroker would draw it otherwise on rows cut short), over the tile's
  // pixels `box`; `layer`: the pixels that hold all of it, for the layer or mask the bands may
  // share (see FitsALayer); `color`: its colour.
  virtual void DrawnWhole(const PixelBox& box, const PixelBox& layer, Argb color) = 0;
  // An image drawn; `decodedByEachBand`: one each band would decode from the recording's bytes.
  // `layer`: the tile's pixels it is drawn onto once for the bands it reaches, on whole rows of
  // the tile (empty when the bands sample their own rows of it).
  virtual void ImageDrawn(bool decodedByEachBand, const PixelBox& layer) = 0;
};

// The page played at that size onto nothing, telling `observer` what it would draw. False
// where the page is more than one tile (the drawings' pixels would be the tiles' own) or no
// playback could be set up; true, telling nothing, for a page that draws nothing.
bool ObservePlayback(const Metafile& metafile, int width, int height, int rotation,
                     DrawingObserver& observer);

}  // namespace vx::gfx
