#pragma once

#include <memory>

#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"

namespace vx::gfx {

// Whether bands play the page at that size cheaply: no images that each band would decode from
// the recording's bytes, and few drawings that each band they reach draws whole (those cut by
// the clip, and curved or round strokes: cairo's clipping and stroker depend on where the
// surface ends), counted for every band they reach. Others are better played whole, unless the
// page's bitmap is too large to hold whole and the bands would not play it several times over.
// `glyphRows`, when given, receives where the page's glyphs lie, for its bands to share.
bool BandsPayFor(const Metafile& metafile, int width, int height, int rotation,
                 std::shared_ptr<const GlyphRows>* glyphRows = nullptr);

// Where the page's glyphs lie at that size, for bands that play it whatever BandsPayFor says
// (a TIFF page's): without it, every band reads every glyph. Null for a page of several tiles.
std::shared_ptr<const GlyphRows> GlyphRowsOf(const Metafile& metafile, int width, int height,
                                             int rotation = 0);

}  // namespace vx::gfx
