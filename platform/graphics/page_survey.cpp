#include "platform/graphics/page_survey.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/graphics/band_overlap.h"
#include "platform/graphics/banded_playback.h"
#include "platform/graphics/drawing_observer.h"

namespace vx::gfx {
namespace {

// What a page's drawings ask of banded playback (see BandsPayFor), learnt from a playback that
// draws nothing.
class Survey final : public DrawingObserver {
 public:
  bool images = false;             // images each band would decode from the recording's bytes
  GlyphRows* glyphRows = nullptr;  // where the glyphs lie, when asked for
  // The bands' height and the tile's width, when the survey counts what the bands draw again.
  int bandRows = 0, tileW = 0, tileH = 0;
  // What the bands draw beyond what the whole tile does: the drawings made again by other bands
  // (each costs cairo a context and the whole path), the pixels those cover, and the drawings
  // made onto a window of the whole tile (each costs setting up the window too).
  int64_t extraDraws = 0, windowDraws = 0;
  double extraPixels = 0;
  // Drawings made once for the bands they reach, and laid over each band's rows by the others.
  int64_t layerUses = 0, maskBytes = 0;
  double layerPixels = 0;
  // The memory of the images drawn once for the bands they reach: the bands cannot draw those
  // themselves instead, so the page is played whole when they would hold too much.
  int64_t imageLayerBytes = 0;

  bool WantsGlyphGroups() const override { return glyphRows != nullptr; }
  void GlyphGroup(const GlyphRows::Group& group) override { glyphRows->groups.push_back(group); }
  // Counts a drawing over the tile's pixels `box` for every band it reaches beyond the first.
  void DrawnWhole(const PixelBox& box, const PixelBox& layer, Argb color) override {
    if (bandRows <= 0 || box.bottom <= box.top || box.right <= box.left) return;
    const int first = box.top / bandRows, last = (box.bottom - 1) / bandRows;
    if (first == last) return;
    const PixelBox held = Intersect(layer, {0, 0, tileW, tileH});
    const int64_t width = held.right - held.left, height = held.bottom - held.top;
    // The masks' memory is counted as if none were freed before the page's end (the bands free
    // them sooner), leaving a quarter of the allowance to the small layers, each freed soon
    // after it is made: so none the survey counts on is declined.
    const bool mask = UsesAMask(width, height, color);
    const int64_t bytes = mask ? SharedBytes(width, height, color) : 0;
    if (FitsALayer(width, height, color) && maskBytes + bytes <= kLayerBudgetBytes / 4 * 3) {
      // Drawn once, then laid over each band it reaches: its pixels composed once more, and a
      // look-up for each band.
      maskBytes += bytes;
      layerUses += last - first + 1;
      layerPixels += double(height) * double(width);
      return;
    }
    for (int band = first; band <= last; ++band) {
      const int top = band * bandRows, bottom = top + bandRows;
      const int64_t beyond = std::max(top - box.top, 0) + std::max(box.bottom - bottom, 0);
      if (beyond * tileW * 4 > kOverlapBytes) ++windowDraws;
    }
    extraDraws += last - first;
    extraPixels += double(last - first) * (box.bottom - box.top) * (box.right - box.left);
  }
  // Bands draw a large image's own rows each, and any other once for all of them, from the
  // pixels they share.
  void ImageDrawn(bool decodedByEachBand, const PixelBox& layer) override {
    if (decodedByEachBand) images = true;
    if (bandRows <= 0 || layer.bottom <= layer.top || layer.right <= layer.left) return;
    const int first = layer.top / bandRows, last = (layer.bottom - 1) / bandRows;
    if (first == last) return;
    const int64_t rows = layer.bottom - layer.top, columns = layer.right - layer.left;
    // Whole rows of fresh memory, of which the image's columns are written and composed over
    // each band's rows. They cost what playing the whole rows does: each band waits for the
    // layer, and fresh memory is slow to write.
    layerUses += last - first + 1;
    extraPixels += double(rows) * double(tileW);
    imageLayerBytes += ImageRowsBytes(tileW, rows, columns);
  }
};

// A page bitmap beyond this is not held whole to save time: bands hold a few of its rows.
// A Letter page at the highest resolution (400 pixels per inch) is 57 MiB.
constexpr int64_t kWholePageBitmapBytes = int64_t{64} << 20;

// Whether what the bands draw again costs them little beside the page: each drawing made again
// costs about what playing a few thousand pixels does (a context, cairo's work over the whole
// path) besides its pixels, one made onto a window of the whole tile what playing a sixteenth of
// the page's pixels does (setting up the window, the rows it scribbles on and gives back), and
// together they may cost at most half of the page's pixels. A drawing the bands share costs a
// few hundred pixels' playing for each band that lays it over its own, and an eighth of its
// pixels (composing a pixel, mostly a transparent one, is that much cheaper than drawing one).
// The cost in pages' pixels.
double DrawnAgainCost(const Survey& survey, int width, int height) {
  const double pixels = double(width) * double(height);
  return (double(survey.extraDraws) * 4096 + double(survey.windowDraws) * pixels / 16 +
          survey.extraPixels + double(survey.layerUses) * 256 + survey.layerPixels / 8) /
         pixels;
}

std::shared_ptr<GlyphRows> NewGlyphRows(int width, int height, int rotation) {
  auto rows = std::make_shared<GlyphRows>();
  rows->width = width, rows->height = height, rows->rotation = rotation;
  return rows;
}

}  // namespace

bool BandsPayFor(const Metafile& metafile, int width, int height, int rotation,
                 std::shared_ptr<const GlyphRows>* glyphRows) {
  if (glyphRows) glyphRows->reset();
  Survey survey;
  std::shared_ptr<GlyphRows> rows;
  if (glyphRows) {
    rows = NewGlyphRows(width, height, rotation);
    survey.glyphRows = rows.get();
  }
  survey.bandRows = BandedRows::BandRows(width, height, PlaybackThreads());
  survey.tileW = width;
  survey.tileH = height;
  if (!ObservePlayback(metafile, width, height, rotation, survey)) return false;
  // A page too large to hold whole is banded unless its bands would play it several times over.
  // The images' layers may hold up to half of what the page's bitmap would.
  const double cost = DrawnAgainCost(survey, width, height);
  const int64_t imageLayerAllowance = std::max(kLayerBudgetBytes, int64_t{width} * height * 2);
  const bool pays =
      !survey.images && survey.imageLayerBytes <= imageLayerAllowance &&
      (cost <= 0.5 || (int64_t{width} * height * 4 > kWholePageBitmapBytes && cost <= 4));
  if (pays && rows) *glyphRows = std::move(rows);
  return pays;
}

std::shared_ptr<const GlyphRows> GlyphRowsOf(const Metafile& metafile, int width, int height,
                                             int rotation) {
  Survey survey;
  std::shared_ptr<GlyphRows> rows = NewGlyphRows(width, height, rotation);
  survey.glyphRows = rows.get();
  if (!ObservePlayback(metafile, width, height, rotation, survey)) return nullptr;
  return rows;
}

}  // namespace vx::gfx
