#pragma once

#include <algorithm>
#include <cstdint>

namespace vx::gfx {

// A drawing reaching at most this much beyond a band's rows (above and below together) is
// played onto rows of the band's own that hold all of it: cairo cuts and simplifies a stroke,
// and composes a clip, otherwise where the surface ends (a chart's bars stroked under a clip
// came out 82 levels apart on rows cut short), so a drawing the surface holds whole comes out
// as on the whole tile. Larger ones are drawn onto a window of the whole tile.
inline constexpr int64_t kOverlapBytes = int64_t{2} << 20;

// A drawing that reaches over several bands and that each would draw whole (as above) is drawn
// once for all of them: its pixels onto a layer, up to kLayerBytes; beyond that, the coverage
// of one in an opaque colour, a byte a pixel, onto a mask, up to kMaskBytes (a mask rounds the
// colour in a way of its own, so a small drawing keeps to its layer). Beyond them, each band
// draws it whole.
inline constexpr int64_t kLayerBytes = int64_t{1} << 20;
inline constexpr int64_t kMaskBytes = int64_t{8} << 20;

// The memory the masks and layers of one page may hold at once: beyond it, a band draws such a
// drawing itself, as it would without others to share it.
inline constexpr int64_t kLayerBudgetBytes = int64_t{16} << 20;

// Whether a drawing `width` x `height` pixels in `color` is shared as a mask, not a layer.
inline bool UsesAMask(int64_t width, int64_t height, uint32_t color) {
  return color >> 24 == 255 && width * 4 * height > kLayerBytes;
}

// The bytes of the mask or layer of a drawing `width` x `height` pixels in `color`, in rows of
// whole 32-bit words as cairo has them.
inline int64_t SharedBytes(int64_t width, int64_t height, uint32_t color) {
  return UsesAMask(width, height, color) ? (width + 3) / 4 * 4 * height : width * 4 * height;
}

inline bool FitsALayer(int64_t width, int64_t height, uint32_t color) {
  return width > 0 && height > 0 &&
         SharedBytes(width, height, color) <=
             (UsesAMask(width, height, color) ? kMaskBytes : kLayerBytes);
}

// An image crossing bands is drawn onto whole rows of the tile's size (cairo samples an image
// from a point that depends on where the surface ends), of which it writes only its own columns:
// those rows hold about this much memory, the pages its columns lie on.
inline int64_t ImageRowsBytes(int64_t tileWidth, int64_t rows, int64_t columns) {
  return rows * std::min(tileWidth * 4, columns * 4 + 4096);
}

}  // namespace vx::gfx
