#pragma once

#include <cairo.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/limits.h"
#include "platform/graphics/drawing.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image_surfaces.h"
#include "platform/graphics/path.h"

namespace vx::gfx {

// Small filled outlines (the glyphs of a text page, each its own path under its own transform)
// rasterised once as alpha masks and blitted with the brush wherever they recur. An outline is
// known by its exact points, its fill rule, the linear part of its device transform and the
// position of its origin within the pixel, rounded to a fraction of a pixel; the mask is placed at
// whole pixels. Shared by every playback in the process, least recently used out beyond its
// capacity.
// A 32-bit premultiplied image surface that masks may be blended into without cairo, and its
// pixels no clip can change (a mask reaching outside them goes through cairo).
// A band of a page holds only some of its rows: rows [firstRow, endRow) of the page, the first at
// the surface's first row; a mask is blended into those of its rows the band holds.
struct DirectTarget {
  cairo_surface_t* surface = nullptr;
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int firstRow = 0, endRow = INT_MAX;
};

class GlyphMaskCache {
 public:
  // Sub-pixel positions told apart on each axis. The rounding moves an edge by at most 1/64
  // pixel; cairo samples coverage on few rows a pixel, so coarser steps (a quarter pixel) show
  // as visible differences in antialiasing on small text.
  static constexpr int kPhases = 32;
  static constexpr size_t kDefaultCapacity = limits::kGlyphCacheBytes;

  static GlyphMaskCache& Shared();

  // Fills `path` under `device` (device pixels) with `color` on `cr` (identity matrix, its clip
  // in force) from a cached mask; false when the path is no glyph-sized outline or the cache is
  // off, the caller filling it as usual. With `direct`, opaque colours are blended straight into
  // its pixels where the clip allows, as cairo would blend them, without a cairo call per glyph.
  // With `directOnly`, a mask that cannot be blended straight in is not drawn: false.
  bool Fill(cairo_t* cr, const Path& path, const Matrix& device, Argb color,
            const DirectTarget* direct = nullptr, bool directOnly = false);

  // 0 turns the cache off (and empties it).
  void SetCapacity(size_t bytes);
  size_t Capacity() const;
  size_t BytesUsed() const;

  // Fills asked of the cache since the process started, and those that had to rasterise.
  struct Counts {
    uint64_t lookups = 0;
    uint64_t misses = 0;
  };
  Counts Counted() const;

  GlyphMaskCache();
  ~GlyphMaskCache();
  GlyphMaskCache(const GlyphMaskCache&) = delete;
  GlyphMaskCache& operator=(const GlyphMaskCache&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::gfx
