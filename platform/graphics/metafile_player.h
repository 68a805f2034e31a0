#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/image_surfaces.h"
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

// What the playbacks of one page's bands (each on its own thread) share: its known images,
// made ready for drawing once (converted, or decoded), and the images that reach over several
// bands, each drawn once onto transparent rows for every band it reaches to lay over its own.
class BandShare {
 public:
  // `width`: the page's width in pixels; `bandRows`: the bands' height (bands from row 0 on),
  // so that a drawn image is freed once every band it reaches has used it (0: kept to the end).
  BandShare(int width, int bandRows) : width_(width), bandRows_(bandRows) {}

  SurfacePtr Surface(const ImagePtr& image);
  // The page's rows [top, bottom) of the image drawn by the record at `record` on the tile at
  // column `left`, made by `draw` (given transparent rows) for the first band to ask.
  std::shared_ptr<uint8_t[]> Layer(size_t record, int left, int top, int bottom,
                                   const std::function<void(uint8_t*)>& draw);

 private:
  struct Entry {
    std::once_flag once;
    ImagePtr image;
    SurfacePtr surface;
  };
  struct LayerEntry {
    std::mutex mutex;
    std::shared_ptr<uint8_t[]> layer;
    int uses = 0, expected = -1;
  };
  const int width_, bandRows_;
  std::mutex mutex_;
  std::map<const Image*, std::shared_ptr<Entry>> converted_;
  std::map<std::tuple<size_t, int, int>, std::shared_ptr<LayerEntry>> layers_;
};

// Rows [top, top + rows) of the page PlayMetafile draws on a `width` × `height` bitmap, onto
// the caller's rows (already filled, usually white): row `top` at `data`, `stride` bytes apart.
// The band is played under the page's own transform and clipped to its rows, so each pixel is
// the one the whole page gets, whatever the bands. `share` is shared by all the bands of one
// page (of that width); without it, images reaching past the rows are left out.
void PlayMetafileRows(const Metafile& metafile, int width, int height, int rotation, int top,
                      int rows, uint8_t* data, int64_t stride, const PlaybackOptions& options,
                      BandShare* share);

// Whether bands play the page at that size cheaply: no images, which a band draws once for all
// the bands they reach, and no drawing cut by the clip, which each band it reaches draws whole
// (cairo's clipping depends on where the surface ends). Others are better played whole.
bool BandsPayFor(const Metafile& metafile, int width, int height, int rotation);

// The top-left width x height of `target` (cut to its size) painted white, then the metafile,
// when there is one, played onto the whole target: a page that was not drawn is still a page.
void PlayOnWhite(const Metafile* metafile, Bitmap& target, int width, int height, int rotation = 0,
                 const PlaybackOptions& options = {});

// A white bitmap of the given size with the metafile played onto it.
Bitmap RenderMetafile(const Metafile& metafile, int width, int height, int rotation = 0,
                      const PlaybackOptions& options = {});

}  // namespace vx::gfx
