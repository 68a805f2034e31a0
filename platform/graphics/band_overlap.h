#pragma once

#include <cstdint>

namespace vx::gfx {

// A drawing reaching at most this much beyond a band's rows (above and below together) is
// played onto rows of the band's own that hold all of it: cairo cuts and simplifies a stroke,
// and composes a clip, otherwise where the surface ends (a chart's bars stroked under a clip
// came out 82 levels apart on rows cut short), so a drawing the surface holds whole comes out
// as on the whole tile. Larger ones are drawn onto a window of the whole tile.
inline constexpr int64_t kOverlapBytes = int64_t{2} << 20;

// A drawing that reaches over several bands and that each would draw whole (as above) is drawn
// once for all of them onto transparent pixels of its own size, up to this size: beyond it,
// the pixels held for bands still to come would cost more than drawing it again.
inline constexpr int64_t kLayerBytes = int64_t{1} << 20;

inline bool FitsALayer(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width * height * 4 <= kLayerBytes;
}

}  // namespace vx::gfx
