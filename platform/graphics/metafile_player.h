#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <tuple>
#include <vector>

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

// Where the glyphs of a page lie, learnt in one pass over its recording (see page_survey.h):
// each band passes over the glyphs that cannot reach its rows without reading their records.
struct GlyphRows {
  // A glyph as RecordingGraphics::FillGlyph records it: a saved state, its transform, its
  // outline's object, the fill and the restored state.
  struct Group {
    size_t start = 0;   // the group's Save record, from the recording's start
    size_t object = 0;  // the record defining its outline, which the group leaves in its slot
    size_t end = 0;     // just past its Restore
    double minY = 0, maxY = 0;  // the outline's control points in device rows
  };
  int width = 0, height = 0, rotation = 0;  // the page these rows are of
  std::vector<Group> groups;                // in recording order
};

// Gives back a shared drawing's memory, `bytes` mapped of its own: freed, it goes back to the
// system at once rather than staying in the heap of the thread that made it.
struct LayerUnmap {
  size_t bytes = 0;
  void operator()(uint8_t* data) const;
};

// What the playbacks of one page's bands (each on its own thread) share: its known images,
// made ready for drawing once (converted, or decoded), and the images and other drawings that
// reach over several bands, each drawn once onto transparent pixels for every band it reaches
// to lay over its own.
class BandShare {
 public:
  // `bandRows`: the bands' height (bands from row 0 on), so that a drawing made for several
  // bands is freed once every band it reaches has used it (0: kept to the end). `rowsWhite`:
  // every band's rows are white when it is played.
  explicit BandShare(int bandRows, std::shared_ptr<const GlyphRows> glyphRows = nullptr,
                     bool rowsWhite = false)
      : bandRows_(bandRows), glyphRows_(std::move(glyphRows)), rowsWhite_(rowsWhite) {}

  const GlyphRows* Glyphs() const { return glyphRows_.get(); }
  bool RowsWhite() const { return rowsWhite_; }

  SurfacePtr Surface(const ImagePtr& image);
  // The page's pixels [left, right) x [top, bottom) of a drawing made by the record at
  // `record`, `bytes` of them, made by `draw` (given them zeroed) for the first band to ask.
  // `asks(top, bottom)` tells whether the band of the page's rows [top, bottom) asks for them
  // (null: every band they reach): the pixels are freed once each has. A drawing's own pixels
  // are null when the layers in hand hold their share of memory already: each band then draws
  // the drawing itself. An image's are whole rows of the tile, never declined, of which the
  // image writes only its own columns: fresh memory, so that only those become the process's.
  enum class LayerKind { Drawing, ImageRows };
  std::shared_ptr<uint8_t[]> Layer(size_t record, int left, int top, int right, int bottom,
                                   size_t bytes, const std::function<bool(int, int)>& asks,
                                   LayerKind kind, const std::function<void(uint8_t*)>& draw);
  // `draw`, a large drawing made whole onto a band's view of the whole tile, with at most two
  // such drawings at a time: each scribbles on scratch rows beyond its band, which count as the
  // process's memory until it lets go of them.
  void DrawingWhole(const std::function<void()>& draw);

 private:
  struct Entry {
    std::once_flag once;
    ImagePtr image;
    SurfacePtr surface;
  };
  struct LayerEntry {
    std::mutex mutex;
    std::shared_ptr<uint8_t[]> layer;
    size_t bytes = 0;
    int uses = 0, expected = -1;
    bool declined = false;
  };
  // Zeroed memory of at least `bytes` for a layer: a freed layer's memory, kept for the next
  // ones, or new (fresh memory costs a page fault for every 4 KiB written), which image rows
  // always take.
  std::shared_ptr<uint8_t[]> NewLayer(size_t bytes, LayerKind kind);

  const int bandRows_;
  const std::shared_ptr<const GlyphRows> glyphRows_;
  const bool rowsWhite_;
  std::mutex mutex_;
  // Before the layers: a layer still held when the share goes gives its memory back here.
  struct SpareLayer {
    std::unique_ptr<uint8_t, LayerUnmap> data;
    size_t bytes = 0;
  };
  std::vector<SpareLayer> spareLayers_;
  size_t spareLayerBytes_ = 0;
  std::map<const Image*, std::shared_ptr<Entry>> converted_;
  std::map<std::tuple<size_t, int, int, int, int>, std::shared_ptr<LayerEntry>> layers_;
  size_t layerBytes_ = 0;  // held by the layers that may decline
  std::counting_semaphore<2> drawingWhole_{2};
};

// Rows [top, top + rows) of the page PlayMetafile draws on a `width` × `height` bitmap, onto
// the caller's rows (already filled, usually white): row `top` at `data`, `stride` bytes apart.
// The band is played under the page's own transform and clipped to its rows, so each pixel is
// the one the whole page gets, whatever the bands. `share` is shared by all the bands of one
// page (of that width); without it, images reaching past the rows are left out.
void PlayMetafileRows(const Metafile& metafile, int width, int height, int rotation, int top,
                      int rows, uint8_t* data, int64_t stride, const PlaybackOptions& options,
                      BandShare* share);

// Lets go of the rows this thread keeps from band to band for drawings beyond a band's rows:
// a thread that plays bands of one page and then waits for another's holds none meanwhile.
void ReleaseRowsKeptByThisThread();

// The top-left width x height of `target` (cut to its size) painted white, then the metafile,
// when there is one, played onto the whole target: a page that was not drawn is still a page.
void PlayOnWhite(const Metafile* metafile, Bitmap& target, int width, int height, int rotation = 0,
                 const PlaybackOptions& options = {});

// A white bitmap of the given size with the metafile played onto it.
Bitmap RenderMetafile(const Metafile& metafile, int width, int height, int rotation = 0,
                      const PlaybackOptions& options = {});

}  // namespace vx::gfx
