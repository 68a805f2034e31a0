#pragma once

#include <cairo.h>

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
  // off, the caller filling it as usual.
  bool Fill(cairo_t* cr, const Path& path, const Matrix& device, Argb color);

  // 0 turns the cache off (and empties it).
  void SetCapacity(size_t bytes);
  size_t Capacity() const;
  size_t BytesUsed() const;

  GlyphMaskCache();
  ~GlyphMaskCache();
  GlyphMaskCache(const GlyphMaskCache&) = delete;
  GlyphMaskCache& operator=(const GlyphMaskCache&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::gfx
