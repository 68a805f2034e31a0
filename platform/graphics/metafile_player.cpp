#include "platform/graphics/metafile_player.h"

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/band_overlap.h"
#include "platform/graphics/banded_playback.h"
#include "platform/graphics/cairo_paths.h"
#include "platform/graphics/dash_runs.h"
#include "platform/graphics/drawing_observer.h"
#include "platform/graphics/emf_records.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/glyph_mask_cache.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_strips.h"
#include "platform/graphics/image_surfaces.h"
#include "platform/graphics/path.h"
#include "platform/graphics/path_clipping.h"
#include "platform/graphics/player_base_transform.h"
#include "platform/graphics/player_cairo_enums.h"
#include "platform/graphics/player_clip_geometry.h"
#include "platform/graphics/player_objects.h"
#include "platform/graphics/player_pen_width.h"
#include "platform/graphics/player_plus_records.h"
#include "platform/graphics/player_stored_paths.h"
#include "platform/graphics/stroke_caps.h"

namespace vx::gfx {
namespace {

using emf::ByteReader;

// cairo addresses at most 32767 pixels a side; bigger bitmaps are drawn tile by tile.
constexpr int kTileSize = 16384;
// From this many device pixels an image drawn on a whole page is sampled on all cores.
constexpr int64_t kStripImagePixels = 1 << 18;
// An image held as gray levels or stencil bits and this large is sampled in strips however
// small it is drawn: spread whole for cairo it would take 4 bytes a pixel.
constexpr int64_t kStripHeldImagePixels = 1 << 22;

// How an image is handed to cairo: the context's matrix, its destination's path in that
// matrix's user space, and the pattern matrix that maps the destination onto the source
// rectangle. Strips must be given exactly what cairo is given, down to the last bit.
struct ImageDrawing {
  cairo_matrix_t ctm;
  DevicePath userPath;
  cairo_matrix_t pattern;
};

struct GraphicsState {
  Matrix world;
  Matrix page;
  std::shared_ptr<const ClipShape> clip;  // none: not clipped
  bool antialias = true;
  // A grid-fitting text hint: what is drawn under it is a glyph (the convention of
  // RecordingGraphics::SetTextRenderingHint), placed on the pixel grid.
  bool gridFit = false;
  cairo_filter_t filter = CAIRO_FILTER_GOOD;
  double pixelOffset = 0;
};

// Dashed strokes of more dashes than this are cut down to the runs near the tile.
constexpr double kDashesWorthTrimming = 1 << 16;

// A tile's address range in which only rows [top, bottom) are memory of their own: the other
// rows share a little scratch memory, over and over, which drawing scribbles on unseen. Drawing
// on it costs the memory of the rows kept, while cairo sees the whole tile.
class RowWindow {
 public:
  RowWindow(int width, int height, int top, int bottom) : stride_(int64_t{width} * 4) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const auto up = [page](size_t n) { return (n + page - 1) / page * page; };
    size_ = up(size_t(height) * size_t(stride_));
    void* base =
        ::mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) throw EGraphicsError("Cannot draw onto the bitmap");
    base_ = static_cast<uint8_t*>(base);
    const size_t keepFrom = size_t(top) * size_t(stride_) / page * page;
    const size_t keepTo = std::min(size_, up(size_t(bottom) * size_t(stride_)));
    keepFrom_ = keepFrom, keepTo_ = keepTo;
    Map(keepFrom, keepTo - keepFrom, MAP_PRIVATE | MAP_ANONYMOUS, -1, true);
    const size_t scratch =
        std::min<size_t>(up(size_t{1} << 20), std::max(keepFrom, size_ - keepTo));
    if (scratch == 0) return;
    scratch_ = ::memfd_create("rastrix-rows", MFD_CLOEXEC);
    if (scratch_ < 0 || ::ftruncate(scratch_, off_t(scratch)) != 0)
      throw EGraphicsError("Cannot draw onto the bitmap");
    for (size_t at = 0; at < keepFrom; at += scratch)
      Map(at, std::min(scratch, keepFrom - at), MAP_SHARED, scratch_, false);
    for (size_t at = keepTo; at < size_; at += scratch)
      Map(at, std::min(scratch, size_ - at), MAP_SHARED, scratch_, false);
  }
  ~RowWindow() {
    if (base_) ::munmap(base_, size_);
    if (scratch_ >= 0) ::close(scratch_);
  }
  RowWindow(const RowWindow&) = delete;
  RowWindow& operator=(const RowWindow&) = delete;

  uint8_t* Row(int y) const { return base_ + stride_ * y; }
  int64_t Stride() const { return stride_; }
  // The scratch of rows [top, bottom) let go of: a drawing scribbles there once, and each
  // place the scratch is mapped at would otherwise count as memory of the process.
  void DropScratch(int top, int bottom) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t from = size_t(std::max(top, 0)) * size_t(stride_) / page * page;
    const size_t to =
        std::min(size_, (size_t(std::max(bottom, 0)) * size_t(stride_) + page - 1) / page * page);
    const auto drop = [&](size_t a, size_t b) {
      if (a < b) ::madvise(base_ + a, b - a, MADV_DONTNEED);
    };
    drop(from, std::min(to, keepFrom_));
    drop(std::max(from, keepTo_), to);
  }

 private:
  // The kept rows are populated at once (a page fault for each page costs far more); the
  // scratch only where drawing reaches.
  void Map(size_t at, size_t length, int flags, int fd, bool populate) {
    if (length == 0) return;
    if (::mmap(base_ + at, length, PROT_READ | PROT_WRITE,
               flags | MAP_FIXED | (populate ? MAP_POPULATE : 0), fd, 0) == MAP_FAILED)
      throw EGraphicsError("Cannot draw onto the bitmap");
  }

  int64_t stride_;
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  size_t keepFrom_ = 0, keepTo_ = 0;  // the rows of its own, in whole pages
  int scratch_ = -1;
};

// Beyond this much scratch a drawing made whole onto a band's window waits for others of its
// size: each place of the scratch it touches counts as memory of the process while it draws.
constexpr int64_t kLargeScratchBytes = int64_t{2} << 20;

// Rows made beyond those a drawing asks for, for the drawings after it near the band.
constexpr int kSpareOverlapRows = 32;

// Memory for rows beyond a band's, kept by each thread for the next band it plays: memory fresh
// from the system costs a page fault for every 4 KiB written, more than most drawings need.
struct SpareRows {
  std::unique_ptr<uint8_t[]> data;
  size_t bytes = 0;
  // `bytes` or more, kept or new (content undefined). New memory is made half as large again as
  // the largest kept, so that a thread's bands settle on one size soon.
  static SpareRows Take(size_t bytes) {
    std::vector<SpareRows>& kept = Kept();
    size_t largest = 0;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->bytes >= bytes) {
        SpareRows rows = std::move(*it);
        kept.erase(it);
        return rows;
      }
      largest = std::max(largest, it->bytes);
    }
    bytes = std::max(bytes, largest + largest / 2);
    return {std::make_unique_for_overwrite<uint8_t[]>(bytes), bytes};
  }
  static void ReleaseKept() { Kept().clear(); }
  // Kept for the thread's next Take, the larger two at most.
  static void Give(SpareRows rows) {
    if (!rows.data) return;
    std::vector<SpareRows>& kept = Kept();
    kept.push_back(std::move(rows));
    std::sort(kept.begin(), kept.end(),
              [](const SpareRows& a, const SpareRows& b) { return a.bytes > b.bytes; });
    if (kept.size() > 2) kept.resize(2);
  }

 private:
  static std::vector<SpareRows>& Kept() {
    thread_local std::vector<SpareRows> kept;
    return kept;
  }
};

class Player {
 public:
  // The surface holds the tile's rows [rowsTop, rowsBottom) of a tile `tileW` x `tileH`, row
  // `rowsTop` first, its device offset moving the tile's rows onto it: drawing that cannot
  // reach them is left out, and cairo's own bounds keep the rest to them. Coordinates move by
  // whole rows, which cairo's fixed-point rasterising of fills carries over exactly; strokes,
  // and images, whose sampling depends on where the drawing starts, are drawn as for the whole
  // tile.
  Player(cairo_surface_t* surface, const Matrix& base, const Metafile& metafile,
         const PlaybackOptions& options, int tileW, int tileH, int rowsTop, int rowsBottom,
         BandShare* share, int tileLeft, int tileTop)
      : surface_(surface),
        base_(base),
        dpi_(metafile.DpiX()),
        dpiY_(metafile.DpiY()),
        metafile_(metafile),
        options_(options),
        tileW_(tileW),
        tileH_(tileH),
        rowsTop_(rowsTop),
        rowsBottom_(rowsBottom),
        rowsData_(cairo_image_surface_get_data(surface)),
        rowsStride_(cairo_image_surface_get_stride(surface)),
        banded_(rowsTop > 0 || rowsBottom < tileH),
        share_(share),
        tileLeft_(tileLeft),
        tileTop_(tileTop),
        white_(banded_ && ((share && share->RowsWhite()) || RowsAreWhite())),
        objects_(metafile, share, banded_) {
    NewContext();
  }
  ~Player() {
    cairo_destroy(cr_);
    if (overlapCr_) cairo_destroy(overlapCr_);
    overlapRows_.reset();
    overlapView_.reset();
    SpareRows::Give(std::move(overlap_));
  }

  void Run(const uint8_t* data, size_t size);
  // Played only to tell `observer` what it would draw, drawing nothing.
  void ObserveInto(DrawingObserver* observer) { observer_ = observer; }
  // Where the page's glyphs lie (learnt by a survey of this page): glyphs that cannot reach the
  // rows are passed over unread.
  void UseGlyphRows(const GlyphRows* rows) { glyphRows_ = rows; }

 private:
  void NewContext();
  void ApplyClip();
  // After each operation: a failed cairo context is replaced, so one bad record never spoils
  // the rest of the page.
  void Recover();
  void PlusRecords(const uint8_t* data, size_t size);
  // The EMF+ record at `at` played, `at` moved past it; false when it is damaged.
  bool PlayRecordAt(const uint8_t* data, size_t size, size_t& at);
  // Whether the glyph group at `at` cannot reach the rows: then `at` is moved past it, and only
  // its outline's object is defined and the clip applied, as the group leaves them.
  bool PassedOver(const uint8_t* data, size_t size, size_t& at);
  // Whether a state is saved under the token at `token` already: a Restore of it would then
  // bring back the older state, so the group is not one to pass over.
  bool SavedAs(const uint8_t* token) const {
    uint32_t index;
    std::memcpy(&index, token, 4);
    return std::any_of(saved_.begin(), saved_.end(),
                       [index](const auto& s) { return s.first == index; });
  }
  void PlusRecord(uint16_t type, uint16_t flags, ByteReader& r);
  Matrix DeviceMatrix() const {
    Matrix m = Matrix::Concat(state_.world, state_.page);
    m.dx += state_.pixelOffset;
    m.dy += state_.pixelOffset;
    m = Matrix::Concat(m, base_);
    if (state_.gridFit) SnapBaseline(m);
    return m;
  }
  // Places a glyph's origin on the pixel grid as other renderers do: across the baseline on
  // whole pixels (finer for tiny text), along it in steps that shrink with the em (whole pixels
  // from 48 pixels, halves from 24, quarters below), so that glyphs recur with few distinct
  // antialiasings and a line's edges come out crisp. The em in pixels is the transform's scale
  // (see GraphicsState::gridFit). Only upright or quarter-turned glyphs: a slanted baseline
  // has no pixel row to sit on.
  static void SnapBaseline(Matrix& m) {
    const double em = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
    const double across = em >= 8 ? 1 : em >= 4 ? 2 : 4;
    const double along = em >= 48 ? 1 : em >= 24 ? 2 : 4;
    auto snap = [](double v, double steps) { return std::floor(v * steps + 0.5) / steps; };
    if (m.m12 == 0 && m.m21 == 0) {
      m.dx = snap(m.dx, along);
      m.dy = snap(m.dy, across);
    } else if (m.m11 == 0 && m.m22 == 0) {
      m.dx = snap(m.dx, across);
      m.dy = snap(m.dy, along);
    }
  }
  void Fill(const Path& path, Argb color);
  void Stroke(const Path& path, const Pen& pen);
  // Whether a stroke of the stored path `slot` with `pen` cannot reach the band's rows, told
  // from the stored points without reading the path: every band reads every stroke.
  bool StrokeOutsideRows(const ObjectSlot& slot, const Pen& pen) const;
  // Whether the clip may change a drawing within `box` (device pixels): cairo then composes
  // it in ways that depend on the surface's bounds, so a band draws it as the whole tile does.
  bool ClipMayTouch(const PixelBox& box) const;
  // The part of `box` the clip may let through: the rows beyond it are left as they are, so
  // the bands that hold only such rows need not draw what reaches them.
  PixelBox Shown(const PixelBox& box) const {
    return state_.clip ? Intersect(box, state_.clip->reach) : box;
  }
  // `draw` (given a context with the clip, no path and the identity matrix) as the whole tile
  // draws it, for a drawing within the tile's rows [top, bottom): straight onto the band when
  // they are all the band's, else whole onto rows of the band's own that hold it (see
  // OverlapView) or onto a window of the tile (see WholeTileView).
  void AsWholeTile(int top, int bottom, const std::function<void(cairo_t*)>& draw);
  // `draw` onto `target` under the clip, as onto the tile.
  void DrawOnto(cairo_surface_t* target, const std::function<void(cairo_t*)>& draw);
  // `draw` (as for AsWholeTile), a drawing within the tile's pixels `box` that reaches beyond
  // the band's rows, made once for every band it reaches by the record at `record`, onto
  // transparent pixels as large as the drawing, which each band lays over its rows. An image
  // (`color` null) is drawn onto whole rows: cairo samples it from a point that depends on
  // where the surface ends. A large drawing in the one opaque colour `*color` keeps only its
  // coverage, a mask through which each band paints the colour (see UsesAMask). Either differs
  // from drawing it straight by one rounding of the colour at most. `asks(top, bottom)` (null:
  // every band it reaches) tells whether the band of the tile's rows [top, bottom) would come
  // here for it rather than pass it over. False where the band is to draw it itself: the band
  // holds it, or the drawing is too large to share (see FitsALayer), or the layers in hand
  // hold their share of memory.
  bool LaidOver(PixelBox box, size_t record, const Argb* color,
                const std::function<bool(int, int)>& asks,
                const std::function<void(cairo_t*)>& draw);
  // The whole tile, of which the band's rows are real and the others scratch: from the first
  // call on, the band is played onto the window's rows, which Finish copies back.
  cairo_surface_t* WholeTileView();
  // Rows of the band's own holding the tile's rows [top, bottom) and the band's, or null when
  // they would be more than kOverlapBytes beyond the band's: from the first call on, the band is
  // played onto its rows there (moved to larger rows when a drawing asks for them), which
  // Finish copies back. Its context (overlapCr_) is kept for all such drawings, as the whole
  // tile keeps one: cairo would otherwise work out the clip anew for each.
  cairo_surface_t* OverlapView(int top, int bottom);
  // Row `y` of the band as played so far.
  const uint8_t* CurrentRow(int y) const;
  // A view of the band's rows as the whole tile, to draw what only they show.
  SurfacePtr BandAsWholeTile();

 public:
  void Finish();

 private:
  void Clip(const Path& path, CombineMode mode);
  void DrawImage(ObjectSlot& image, const RectF& src, const RectF& dest, size_t record);
  // The slot's image as a surface for cairo (spread from what it holds on first need); null when
  // it has none.
  cairo_surface_t* SurfaceOf(ObjectSlot& slot);
  // A large image, nothing but its own path or boxes of the clip cutting it: sampled in strips
  // on all cores (whole tile), or by a band for its own rows. False where it is left to cairo;
  // else the clip's boxes, when asked for, in `clipBoxes`. `held`: the image is held as gray
  // levels or stencil bits, which a large one is sampled from however small it is drawn.
  bool MayDrawInStrips(const PixelBox& reach,
                       std::vector<std::array<double, 4>>* clipBoxes = nullptr,
                       const Image* held = nullptr) const;
  bool DrawLargeImageInStrips(const ObjectSlot& slot, const ImageDrawing& drawing,
                              const PixelBox& reach);
  void ApplyClipTo(cairo_t* cr) const;

  cairo_surface_t* surface_;
  cairo_t* cr_ = nullptr;
  // The clip cr_ last took whole, which it holds when `clipApplied_` (else the shapes
  // intersected since too): a Restore that brings back the same clip (every glyph's group does)
  // leaves cr_ as it is. Held, so its address names no other clip meanwhile.
  std::shared_ptr<const ClipShape> appliedClip_;
  bool clipApplied_ = true;  // the first context holds no clip
  Matrix base_;
  double dpi_, dpiY_;
  const Metafile& metafile_;
  const PlaybackOptions options_;
  const int tileW_, tileH_;
  const int rowsTop_, rowsBottom_;
  uint8_t* const rowsData_;  // the caller's rows
  const int rowsStride_;
  std::unique_ptr<RowWindow> window_;
  SurfacePtr windowRows_, windowView_;
  SpareRows overlap_;  // the tile's rows [overlapTop_, overlapBottom_), if made
  int overlapTop_ = 0, overlapBottom_ = 0;
  SurfacePtr overlapRows_, overlapView_;
  // A context on the overlap's rows, kept for the drawings that need them, and the clip it holds
  // (see appliedClip_).
  cairo_t* overlapCr_ = nullptr;
  std::shared_ptr<const ClipShape> overlapClip_;
  DrawingObserver* observer_ = nullptr;
  const GlyphRows* glyphRows_ = nullptr;
  size_t nextGroup_ = 0;  // the first of glyphRows_'s groups not yet passed
  // The glyph group the observed playback is in, and its fill's payload, which tells where it
  // lies.
  GlyphRows::Group observedGroup_;
  const uint8_t* observedFill_ = nullptr;
  const bool banded_;  // the surface holds only some of the tile's rows
  BandShare* share_;
  const int tileLeft_, tileTop_;  // the tile's place in the page
  size_t record_ = 0;             // the record played, from the recording's start
  // The rows kept are white still: an opaque white fill (the page's background, drawn over
  // the whole tile) would change none of them.
  bool white_;
  bool RowsAreWhite() const;
  GraphicsState state_;
  std::vector<std::pair<uint32_t, GraphicsState>> saved_;
  ObjectTable objects_;
  bool sawPlusHeader_ = false;
  bool ended_ = false;
};

void Player::NewContext() {
  if (cr_) cairo_destroy(cr_);
  cr_ = cairo_create(surface_);
  cairo_set_antialias(cr_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // The clip as the context replaced had it.
  ApplyClipTo(cr_);
}

void Player::ApplyClip() {
  appliedClip_ = state_.clip;
  clipApplied_ = true;
  ApplyClipTo(cr_);
}

void Player::ApplyClipTo(cairo_t* cr) const {
  cairo_reset_clip(cr);
  cairo_identity_matrix(cr);
  // cairo's antialiased clip depends on the order its shapes come in: they come as cr_ took
  // them, the clip applied last newest shape first, then those intersected since, so that a new
  // context (after a failure, or a band's drawing on rows of its own) clips as cr_ did.
  std::vector<const ClipShape*> since;
  const ClipShape* applied = state_.clip.get();
  for (; applied && applied != appliedClip_.get(); applied = applied->previous.get())
    since.push_back(applied);
  if (!applied && appliedClip_) since.clear(), applied = state_.clip.get();
  const auto clip = [cr](const ClipShape* c) {
    EmitDevicePath(cr, c->path);
    cairo_set_fill_rule(
        cr, c->fill == FillMode::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
  };
  for (const ClipShape* c = applied; c; c = c->previous.get()) clip(c);
  for (auto c = since.rbegin(); c != since.rend(); ++c) clip(*c);
}

void Player::Recover() {
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) NewContext();
}

bool Player::RowsAreWhite() const {
  const int width = cairo_image_surface_get_width(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const uint8_t* data = cairo_image_surface_get_data(surface_);
  for (int y = 0; y < rowsBottom_ - rowsTop_; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + int64_t{stride} * y);
    for (int x = 0; x < width; ++x)
      if (row[x] != 0xFFFFFFFFu) return false;
  }
  return true;
}

bool Player::ClipMayTouch(const PixelBox& box) const {
  if (!state_.clip) return false;
  const PixelBox& open = state_.clip->open;
  return !(box.left >= open.left && box.top >= open.top && box.right <= open.right &&
           box.bottom <= open.bottom);
}

const uint8_t* Player::CurrentRow(int y) const {
  if (overlap_.data) return overlap_.data.get() + int64_t{tileW_} * 4 * (y - overlapTop_);
  return rowsData_ + int64_t{rowsStride_} * (y - rowsTop_);
}

cairo_surface_t* Player::OverlapView(int top, int bottom) {
  top = std::min(top, rowsTop_), bottom = std::max(bottom, rowsBottom_);
  if (overlap_.data && top >= overlapTop_ && bottom <= overlapBottom_) return overlapView_.get();
  const int64_t stride = int64_t{tileW_} * 4;
  const auto fits = [&](int t, int b) {
    return (rowsTop_ - t + b - rowsBottom_) * stride <= kOverlapBytes;
  };
  if (!fits(top, bottom)) return nullptr;
  // A few rows more than the drawing asks, for the drawings after it near the band.
  if (overlap_.data) top = std::min(top, overlapTop_), bottom = std::max(bottom, overlapBottom_);
  top = std::max(0, top - kSpareOverlapRows);
  bottom = std::min(tileH_, bottom + kSpareOverlapRows);
  cairo_surface_flush(surface_);
  // The rows beyond the band's are scratch, never copied back: what they hold changes no pixel of
  // the band's, and rows no drawing reaches are never touched.
  SpareRows rows = SpareRows::Take(size_t(bottom - top) * size_t(stride));
  for (int y = rowsTop_; y < rowsBottom_; ++y)
    std::memcpy(rows.data.get() + (y - top) * stride, CurrentRow(y), size_t(stride));
  overlapRows_ = SurfacePtr(cairo_image_surface_create_for_data(
                                rows.data.get() + (rowsTop_ - top) * stride, CAIRO_FORMAT_ARGB32,
                                tileW_, rowsBottom_ - rowsTop_, int(stride)),
                            cairo_surface_destroy);
  overlapView_ =
      SurfacePtr(cairo_image_surface_create_for_data(rows.data.get(), CAIRO_FORMAT_ARGB32, tileW_,
                                                     bottom - top, int(stride)),
                 cairo_surface_destroy);
  if (cairo_surface_status(overlapRows_.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(overlapView_.get()) != CAIRO_STATUS_SUCCESS)
    throw EGraphicsError("Cannot draw onto the bitmap");
  cairo_surface_set_device_offset(overlapRows_.get(), 0, -rowsTop_);
  cairo_surface_set_device_offset(overlapView_.get(), 0, -top);
  SpareRows::Give(std::move(overlap_));
  overlap_ = std::move(rows);
  overlapTop_ = top, overlapBottom_ = bottom;
  if (overlapCr_) cairo_destroy(overlapCr_);
  overlapCr_ = cairo_create(overlapView_.get());
  ApplyClipTo(overlapCr_);
  overlapClip_ = state_.clip;
  surface_ = overlapRows_.get();
  NewContext();
  return overlapView_.get();
}

cairo_surface_t* Player::WholeTileView() {
  if (!window_) {
    cairo_surface_flush(surface_);
    window_ = std::make_unique<RowWindow>(tileW_, tileH_, rowsTop_, rowsBottom_);
    for (int y = rowsTop_; y < rowsBottom_; ++y)
      std::memcpy(window_->Row(y), CurrentRow(y), size_t(tileW_) * 4);
    const int stride = int(window_->Stride());
    windowRows_ =
        SurfacePtr(cairo_image_surface_create_for_data(window_->Row(rowsTop_), CAIRO_FORMAT_ARGB32,
                                                       tileW_, rowsBottom_ - rowsTop_, stride),
                   cairo_surface_destroy);
    windowView_ = SurfacePtr(cairo_image_surface_create_for_data(
                                 window_->Row(0), CAIRO_FORMAT_ARGB32, tileW_, tileH_, stride),
                             cairo_surface_destroy);
    if (cairo_surface_status(windowRows_.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(windowView_.get()) != CAIRO_STATUS_SUCCESS)
      throw EGraphicsError("Cannot draw onto the bitmap");
    cairo_surface_set_device_offset(windowRows_.get(), 0, -rowsTop_);
    surface_ = windowRows_.get();
    NewContext();
  }
  return windowView_.get();
}

void Player::Finish() {
  if (!window_ && !overlap_.data) return;
  cairo_surface_flush(surface_);
  for (int y = rowsTop_; y < rowsBottom_; ++y)
    std::memcpy(rowsData_ + int64_t{rowsStride_} * (y - rowsTop_),
                window_ ? window_->Row(y) : CurrentRow(y), size_t(tileW_) * 4);
}

SurfacePtr Player::BandAsWholeTile() {
  // The rows beyond the band's are rows never touched.
  cairo_surface_flush(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  return SurfacePtr(cairo_image_surface_create_for_data(
                        cairo_image_surface_get_data(surface_) - int64_t{rowsTop_} * stride,
                        CAIRO_FORMAT_ARGB32, tileW_, tileH_, stride),
                    cairo_surface_destroy);
}

void Player::AsWholeTile(int top, int bottom, const std::function<void(cairo_t*)>& draw) {
  top = std::clamp(top, 0, tileH_);
  bottom = std::clamp(bottom, top, tileH_);
  if (top == bottom || bottom <= rowsTop_ || top >= rowsBottom_) return;
  const bool beyond = top < rowsTop_ || bottom > rowsBottom_;
  if (beyond) {
    cairo_surface_t* overlap = window_ ? nullptr : OverlapView(top, bottom);
    if (overlap) {
      if (overlapClip_ != state_.clip || cairo_status(overlapCr_) != CAIRO_STATUS_SUCCESS) {
        if (cairo_status(overlapCr_) != CAIRO_STATUS_SUCCESS) {
          cairo_destroy(overlapCr_);
          overlapCr_ = cairo_create(overlap);
        }
        ApplyClipTo(overlapCr_);
        overlapClip_ = state_.clip;
      }
      cairo_set_antialias(overlapCr_,
                          state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      cairo_identity_matrix(overlapCr_);
      draw(overlapCr_);
      cairo_new_path(overlapCr_);
      cairo_surface_flush(overlap);
    } else {
      const auto drawWhole = [&] {
        DrawOnto(WholeTileView(), draw);
        window_->DropScratch(top, bottom);
      };
      // A drawing reaching far beyond the band waits its turn (see BandShare::DrawingWhole).
      const int64_t beyondRows = std::max(rowsTop_ - top, 0) + std::max(bottom - rowsBottom_, 0);
      if (share_ && beyondRows * tileW_ * 4 > kLargeScratchBytes)
        share_->DrawingWhole(drawWhole);
      else
        drawWhole();
    }
    cairo_surface_mark_dirty(surface_);
    return;
  }
  const SurfacePtr view = BandAsWholeTile();
  DrawOnto(view.get(), draw);
  cairo_surface_finish(view.get());
  cairo_surface_mark_dirty(surface_);
}

void Player::DrawOnto(cairo_surface_t* target, const std::function<void(cairo_t*)>& draw) {
  cairo_t* cr = cairo_create(target);
  cairo_set_antialias(cr, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  ApplyClipTo(cr);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

bool Player::LaidOver(PixelBox box, size_t record, const Argb* color,
                      const std::function<bool(int, int)>& asks,
                      const std::function<void(cairo_t*)>& draw) {
  if (!share_) return false;
  box = Intersect(box, {0, 0, tileW_, tileH_});
  if (box.right <= box.left || box.bottom <= box.top) return true;     // nothing on the tile
  if (box.bottom <= rowsTop_ || box.top >= rowsBottom_) return true;   // nothing on the band
  if (box.top >= rowsTop_ && box.bottom <= rowsBottom_) return false;  // the band holds it
  // Images are drawn onto whole rows of a surface as large as the tile: the point cairo samples
  // an image from depends on where the surface ends. Only their own columns are written, and
  // only those are laid over the band.
  const int shownLeft = box.left, shownRight = box.right;
  if (!color) box.left = 0, box.right = tileW_;
  const int width = box.right - box.left, height = box.bottom - box.top;
  const bool mask = color && UsesAMask(width, height, *color);
  const cairo_format_t format = mask ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
  if (color && !FitsALayer(width, height, *color)) return false;
  const int stride = cairo_format_stride_for_width(format, width);
  const std::function<bool(int, int)> bandAsks = [&](int top, int bottom) {
    top = std::max(top - tileTop_, 0), bottom = std::min(bottom - tileTop_, tileH_);
    return top < bottom && asks(top, bottom);
  };
  const auto layer = share_->Layer(
      record, tileLeft_ + box.left, tileTop_ + box.top, tileLeft_ + box.right,
      tileTop_ + box.bottom, size_t(stride) * size_t(height), asks ? bandAsks : nullptr,
      color ? BandShare::LayerKind::Drawing : BandShare::LayerKind::ImageRows,
      [&](uint8_t* pixels) {
        // The drawing lies on it as on the tile, by whole pixels: cairo bounds, cuts and
        // rasterises it as there, the surface holding all of it. An image's rows are those of a
        // surface as large as the tile; other drawings' pixels are a surface of their own.
        const SurfacePtr target(
            color ? cairo_image_surface_create_for_data(pixels, format, width, height, stride)
                  : cairo_image_surface_create_for_data(pixels - int64_t{box.top} * stride, format,
                                                        tileW_, tileH_, stride),
            cairo_surface_destroy);
        if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) return;
        if (color) cairo_surface_set_device_offset(target.get(), -box.left, -box.top);
        DrawOnto(target.get(), draw);
        cairo_surface_finish(target.get());
      });
  if (!layer) return false;
  const int from = std::max(box.top, rowsTop_), to = std::min(box.bottom, rowsBottom_);
  const SurfacePtr over(
      cairo_image_surface_create_for_data(layer.get(), format, width, height, stride),
      cairo_surface_destroy);
  cairo_save(cr_);
  cairo_reset_clip(cr_);
  cairo_identity_matrix(cr_);
  cairo_rectangle(cr_, shownLeft, from, shownRight - shownLeft, to - from);
  cairo_clip(cr_);
  if (mask) {
    // Its coverage times the opaque colour, rounded once, as drawing it straight does.
    SetSourceArgb(cr_, *color);
    cairo_mask_surface(cr_, over.get(), box.left, box.top);
  } else {
    cairo_set_source_surface(cr_, over.get(), box.left, box.top);
    cairo_paint(cr_);
  }
  cairo_restore(cr_);
  cairo_surface_finish(over.get());
  Recover();
  return true;
}

void Player::Fill(const Path& path, Argb color) {
  const Matrix device = DeviceMatrix();
  // A band skips what cannot reach its rows, glyphs above all: every band reads every record.
  if (banded_ && OutsideRows(path, device, rowsTop_, rowsBottom_)) return;
  if (observer_) {
    if (!state_.clip || state_.clip->rectilinear) return;  // nothing for a clip to change
    DevicePath dp;
    if (ToDevicePath(path, device, kCoordinateGuard, /*forStroke=*/false, dp)) {
      const PixelBox reach = ReachOf(dp, 0);
      if (ClipMayTouch(reach))
        observer_->DrawnWhole(Intersect(Shown(reach), {0, 0, tileW_, tileH_}),
                              color != 0xFFFFFFFFu ? reach : PixelBox{}, color);
    }
    return;
  }
  if (white_ && color == 0xFFFFFFFFu) return;
  white_ = false;
  cairo_identity_matrix(cr_);
  // Glyphs recur: their antialiased coverage is taken from the shared mask cache, and blended
  // straight into the tile where no clip can change the result.
  DirectTarget direct{surface_, 0, 0, tileW_, tileH_, rowsTop_, rowsBottom_};
  if (state_.clip) {
    const PixelBox& open = state_.clip->open;
    direct.left = std::max(direct.left, open.left);
    direct.top = std::max(direct.top, open.top);
    direct.right = std::min(direct.right, open.right);
    direct.bottom = std::min(direct.bottom, open.bottom);
  }
  const bool blendable = cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32;
  const bool cached = state_.antialias && options_.glyphMaskCache;
  if (cached && GlyphMaskCache::Shared().Fill(cr_, path, device, color,
                                              blendable ? &direct : nullptr, banded_)) {
    Recover();
    return;
  }
  DevicePath dp;
  if (!ToDevicePath(path, device, kCoordinateGuard, /*forStroke=*/false, dp)) return;
  const auto paint = [&](cairo_t* cr) {
    if (cached && GlyphMaskCache::Shared().Fill(cr, path, device, color, nullptr)) return;
    EmitDevicePath(cr, dp);
    cairo_set_fill_rule(cr, path.GetFillMode() == FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                    : CAIRO_FILL_RULE_EVEN_ODD);
    SetSourceArgb(cr, color);
    cairo_fill(cr);
  };
  // A clip of straight sides along the axes cuts a fill on the band's rows as on the whole
  // tile; one of curves or slants is composed where the surface ends.
  if (banded_ && state_.clip && !state_.clip->rectilinear) {
    const PixelBox reach = ReachOf(dp, 0);
    if (ClipMayTouch(reach)) {
      // A band whose rows are still white passes over an opaque white fill: it is not one to
      // share.
      if (color != 0xFFFFFFFFu &&
          LaidOver(
              reach, record_, &color,
              [&](int top, int bottom) { return !OutsideRows(path, device, top, bottom); }, paint))
        return;
      const PixelBox shown = Shown(reach);
      return AsWholeTile(shown.top, shown.bottom, paint);
    }
  }
  paint(cr_);
  Recover();
}

// How far a stroke reaches from its path, caps and miters included, for a pen reaching `reach`
// device pixels to either side.
double StrokeMargin(double reach, const Pen& pen) {
  return reach * std::max(M_SQRT2, std::isfinite(pen.miterLimit) ? double(pen.miterLimit) : 10.0) +
         2;
}

bool Player::StrokeOutsideRows(const ObjectSlot& slot, const Pen& pen) const {
  if (!banded_ || !slot.stored || !std::isfinite(pen.width)) return false;
  const Matrix d = DeviceMatrix();
  if (!d.IsFinite()) return false;
  // Stroke's own margin, from the pen's width, which the width drawn never exceeds; beyond the
  // coordinate guard, no stroke is passed over.
  const int margin = int(std::ceil(
      std::min(StrokeMargin(std::max(1.0, pen.width / 2 * Stretch(d)), pen), kCoordinateGuard)));
  return StoredPathOutsideRows(slot.stored, slot.storedSize, d, rowsTop_ - margin,
                               rowsBottom_ + margin);
}

void Player::Stroke(const Path& path, const Pen& pen) {
  const Matrix d = DeviceMatrix();
  if (!std::isfinite(pen.width) || !d.IsFinite()) return;
  // A pen narrower than a device pixel everywhere is drawn one pixel wide, as width 0 is: a
  // thinner antialiased line would fade to grey or vanish.
  const bool hairline = pen.width <= 0 || (d.IsInvertible() && pen.width * Stretch(d) < 1);
  double width = 1.0;  // as drawn
  if (!hairline && !d.IsInvertible()) return;
  DevicePath dp;
  if (!ToDevicePath(path, d, kCoordinateGuard, /*forStroke=*/true, dp)) return;
  const int tileW = tileW_, tileH = tileH_;
  if (!hairline) width = CappedPenWidth(pen.width, d, dp, tileW, tileH);
  const double margin = StrokeMargin(hairline ? 1.0 : width / 2 * Stretch(d), pen);
  if (banded_ && OutsideRows(dp, rowsTop_ - margin, rowsBottom_ + margin)) return;
  // The device rows of the path's points, for the bands that pass over it as above.
  double pointsTop = HUGE_VAL, pointsBottom = -HUGE_VAL;
  if (banded_)
    for (const DeviceFigure& f : dp)
      for (const DevicePoint& p : f.points)
        pointsTop = std::min(pointsTop, p.y), pointsBottom = std::max(pointsBottom, p.y);
  const PixelBox extent = banded_ || observer_ ? ReachOf(dp, margin) : PixelBox{};
  // The rows cairo bounds a plain stroke's drawing by (its own reckoning from the pen's style and
  // the path's points): onto a surface that holds them, it draws the stroke as on the whole
  // tile.
  const PixelBox points = banded_ || observer_ ? ReachOf(dp, 0) : PixelBox{};
  const auto cairoBox = [&](LineCap cap, bool miter) {
    double expansion = cap == LineCap::Square ? M_SQRT1_2 : 0.5;
    const double miterLimit = std::isfinite(pen.miterLimit) ? pen.miterLimit : 10.0;
    if (miter) expansion = std::max(expansion, M_SQRT2 * std::max(1.0, miterLimit));
    const double down = hairline ? 1.0 : width * std::hypot(d.m22, d.m12);
    const double across = hairline ? 1.0 : width * std::hypot(d.m11, d.m21);
    const double rows = std::ceil(std::min(expansion * down + 2, kCoordinateGuard));
    const double columns = std::ceil(std::min(expansion * across + 2, kCoordinateGuard));
    PixelBox box = points;
    box.left = int(std::max(box.left - columns, -kCoordinateGuard));
    box.right = int(std::min(box.right + columns, kCoordinateGuard));
    box.top = int(std::max(box.top - rows, -kCoordinateGuard));
    box.bottom = int(std::min(box.bottom + rows, kCoordinateGuard));
    return box;
  };
  const auto curved = [&dp] {
    return std::any_of(dp.begin(), dp.end(), [](const DeviceFigure& f) { return Curved(f); });
  };
  const LineCap start = DrawableCap(pen.startCap), end = DrawableCap(pen.endCap);
  // A capped pen reaches past the tile from every point of the path: a round join covers what
  // a miter join would there, without a miter tip beyond cairo's range.
  const bool capped = !hairline && width < pen.width;
  // Dash lengths count in pen widths, but never in units below one; a hairline's in device
  // pixels, as it is stroked in device space.
  const std::vector<float> dashes = pen.DashLengths();
  const double unit =
      hairline ? std::sqrt(std::fabs(d.Determinant())) : double(std::max(1.0f, pen.width));
  const double offset = pen.dashOffset;
  bool dashed = false;
  std::vector<double> lengths;
  double period = 0;
  if (!dashes.empty()) {
    double& total = period;
    bool valid = true;
    for (float v : dashes) {
      if (!std::isfinite(v) || v < 0) valid = false;
      lengths.push_back(v * unit);
      total += v * unit;
    }
    dashed = valid && total > 0 && std::isfinite(offset);
  }
  if (!dashed) lengths.clear();
  // cairo has one cap for all ends: the dash cap where the line is broken into dashes, else the
  // smaller of the start and end caps; the larger ends are added afterwards.
  const LineCap drawn =
      dashed ? DrawableCap(LineCap(uint8_t(pen.dashCap))) : SmallerCap(start, end);
  const bool addsEnds = NeedsLargerEndCaps(drawn, start, end);
  // Onto bounds smaller than the stroke, cairo's stroker leaves out the curves and the round
  // joins and caps beyond them, then simplifies the outline it built as a whole: a band draws
  // such a stroke as the whole tile does, as it does one the clip may cut, over the pixels
  // `drawing`. Straight lines with other joins and caps come out alike on the band's rows alone.
  const bool round = pen.join == LineJoin::Round || capped || drawn == LineCap::Round;
  const bool drawnWhole = (banded_ || observer_) && (round || ClipMayTouch(extent) || curved());
  PixelBox drawing;
  if (drawnWhole) {
    // Added ends are filled beyond what cairo reckons for the stroke.
    const LineJoin join = capped && pen.join != LineJoin::Bevel ? LineJoin::Round : pen.join;
    drawing = addsEnds ? extent
                       : cairoBox(drawn, join == LineJoin::Miter || join == LineJoin::MiterClipped);
  }
  if (observer_) {
    if (drawnWhole)
      observer_->DrawnWhole(Intersect(Shown(drawing), {0, 0, tileW_, tileH_}), drawing, pen.color);
    return;
  }
  white_ = false;
  if (!hairline) {
    // The pen is shaped by the world transform, as the path is.
    const Matrix inv = InverseOf(d);
    for (DeviceFigure& f : dp)
      for (DevicePoint& p : f.points) inv.Apply(p.x, p.y);
  }
  // A dashed line reaching far past the tile is stroked only where it passes near it; the
  // margin holds the pen's caps and miters.
  DevicePath runs;
  const bool inRuns = dashed && DashRunsNearTile(dp, hairline ? Matrix{} : d, period,
                                                 kDashesWorthTrimming, margin, tileW, tileH, runs);
  // A translucent line and its added ends are composed as one shape, so no pixel is covered
  // twice.
  const bool grouped = addsEnds && AlphaOf(pen.color) < 255;
  const auto paint = [&](cairo_t* cr) {
    if (hairline) {
      cairo_identity_matrix(cr);
    } else {
      cairo_matrix_t cm;
      cairo_matrix_init(&cm, d.m11, d.m12, d.m21, d.m22, d.dx, d.dy);
      cairo_set_matrix(cr, &cm);
    }
    EmitDevicePath(cr, dp);
    cairo_set_line_width(cr, width);
    if (dashed) cairo_set_dash(cr, lengths.data(), int(lengths.size()), offset * unit);
    if (grouped) cairo_push_group(cr);
    cairo_set_line_cap(cr, CairoCap(drawn));
    cairo_set_line_join(
        cr, capped && pen.join != LineJoin::Bevel ? CAIRO_LINE_JOIN_ROUND : CairoJoin(pen.join));
    cairo_set_miter_limit(cr,
                          std::max(1.0f, std::isfinite(pen.miterLimit) ? pen.miterLimit : 10.0f));
    SetSourceArgb(cr, grouped ? (pen.color | 0xFF000000u) : pen.color);
    if (inRuns) EmitDevicePath(cr, runs);
    cairo_stroke_preserve(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    if (addsEnds && AddLargerEndCaps(cr, dp, width, drawn, start, end, lengths, offset * unit)) {
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
    }
    cairo_new_path(cr);
    if (grouped) {
      cairo_pop_group_to_source(cr);
      cairo_identity_matrix(cr);
      cairo_paint_with_alpha(cr, AlphaOf(pen.color) / 255.0);
      // Ending the group brought back the dashes set before it: the next stroke is not dashed.
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_identity_matrix(cr);
  };
  if (banded_ && drawnWhole) {
    const auto asks = [&](int top, int bottom) {
      return !(pointsBottom < top - margin || pointsTop > bottom + margin);
    };
    if (LaidOver(drawing, record_, &pen.color, asks, paint)) return;
    const PixelBox shown = Shown(drawing);
    return AsWholeTile(shown.top, shown.bottom, paint);
  }
  paint(cr_);
  Recover();
}

void Player::Clip(const Path& path, CombineMode mode) {
  DevicePath dp;
  if (!ToDevicePath(path, DeviceMatrix(), kCoordinateGuard, /*forStroke=*/false, dp)) return;
  std::shared_ptr<const ClipShape> previous = mode == CombineMode::Replace ? nullptr : state_.clip;
  const size_t held = previous ? previous->points : 0;
  size_t points = 0;
  for (const DeviceFigure& f : dp) points += f.points.size();
  if (points > kMaxClipPoints - held) return;
  PixelBox open = InnerPixels(dp);
  PixelBox reach = ReachOf(dp, 0);
  bool rectilinear = Rectilinear(dp);
  if (previous) {
    open = Intersect(open, previous->open);
    reach = Intersect(reach, previous->reach);
    rectilinear = rectilinear && previous->rectilinear;
  }
  state_.clip = std::make_shared<const ClipShape>(ClipShape{std::move(dp), path.GetFillMode(),
                                                            std::move(previous), held + points,
                                                            open, reach, rectilinear});
  if (mode == CombineMode::Replace) {
    ApplyClip();
  } else {
    clipApplied_ = false;  // the intersection is cr_'s clip only if the one before was applied
    cairo_identity_matrix(cr_);
    EmitDevicePath(cr_, state_.clip->path);
    cairo_set_fill_rule(cr_, path.GetFillMode() == FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                     : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
  }
  Recover();
}

namespace {

ImageDrawing ImageDrawingOf(const RectF& src, const RectF& dest, const Matrix& d,
                            const DevicePath& deviceBox) {
  ImageDrawing drawing;
  cairo_matrix_init(&drawing.ctm, d.m11, d.m12, d.m21, d.m22, d.dx, d.dy);
  drawing.userPath = deviceBox;
  const Matrix inv = InverseOf(d);
  for (DeviceFigure& f : drawing.userPath)
    for (DevicePoint& p : f.points) inv.Apply(p.x, p.y);
  const double sx = double(src.width) / dest.width, sy = double(src.height) / dest.height;
  cairo_matrix_init(&drawing.pattern, sx, 0, 0, sy, src.x - dest.x * sx, src.y - dest.y * sy);
  return drawing;
}

// Whether pixman can hold how `drawing` maps device pixels onto the image's, for its source
// rectangle `src`: its numbers are 16.16 fixed point, and a drawing beyond them fails, and the
// surface drawn on with it, for the rest of the page. An image is at most 32767 pixels a side,
// so only a damaged source rectangle (or an image shrunk to far less than a pixel) goes beyond.
bool PixmanCanSample(const ImageDrawing& drawing, const RectF& src) {
  constexpr double kLimit = 32767;
  for (double v :
       {double(src.x), double(src.y), double(src.x) + src.width, double(src.y) + src.height})
    if (!(std::fabs(v) <= kLimit)) return false;
  cairo_matrix_t toImage = drawing.ctm;
  if (cairo_matrix_invert(&toImage) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_multiply(&toImage, &toImage, &drawing.pattern);
  for (double v : {toImage.xx, toImage.yx, toImage.xy, toImage.yy})
    if (!(std::fabs(v) <= kLimit)) return false;
  return true;
}

// An image drawn through a path of its destination, culled like any other path.
void PaintImage(cairo_t* cr, const ObjectSlot& slot, const ImageDrawing& drawing,
                cairo_filter_t filter) {
  cairo_set_matrix(cr, &drawing.ctm);
  EmitDevicePath(cr, drawing.userPath);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(slot.image.get());
  cairo_pattern_set_matrix(pattern, &drawing.pattern);
  cairo_pattern_set_filter(pattern, filter);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
  cairo_identity_matrix(cr);
}

}  // namespace

cairo_surface_t* Player::SurfaceOf(ObjectSlot& slot) {
  if (!slot.image && slot.held) {
    try {
      slot.image = share_ ? share_->Surface(slot.held) : SurfaceFromImage(slot.held);
    } catch (const vx::Exception&) {
      slot.image = nullptr;
    }
    slot.held = nullptr;  // drawn from the surface from now on
  }
  return slot.image.get();
}

void Player::DrawImage(ObjectSlot& slot, const RectF& src, const RectF& dest, size_t record) {
  if (!observer_ && !slot.image && !slot.held) return;
  const Matrix d = DeviceMatrix();
  if (!d.IsInvertible()) return;
  for (float v : {src.x, src.y, src.width, src.height, dest.x, dest.y, dest.width, dest.height})
    if (!std::isfinite(v)) return;
  if (dest.width == 0 || dest.height == 0 || src.width == 0 || src.height == 0) return;
  Path box;
  box.AddRectangle(dest);
  DevicePath dp;
  if (!ToDevicePath(box, d, kCoordinateGuard, false, dp)) return;
  const ImageDrawing drawing = ImageDrawingOf(src, dest, d, dp);
  const PixelBox reach = ReachOf(dp, 0);
  if (observer_) {
    // Images the recording knows are made ready once for all the bands. A band samples its own
    // rows of one drawn in strips (as far as the survey can tell without the image); the
    // others are drawn once onto whole rows of a layer, in their own columns.
    const PixelBox shown = Intersect(Shown(reach), {0, 0, tileW_, tileH_});
    observer_->ImageDrawn(!slot.known,
                          MayDrawInStrips(reach, nullptr, nullptr) ? PixelBox{} : shown);
    return;
  }
  white_ = false;
  if (DrawLargeImageInStrips(slot, drawing, reach)) return;
  if (!PixmanCanSample(drawing, src) || !SurfaceOf(slot)) return;
  if (banded_) {
    // cairo samples a transformed image from a point that depends on where the surface's
    // bounds cut the drawing.
    const auto paint = [&](cairo_t* cr) { PaintImage(cr, slot, drawing, state_.filter); };
    const PixelBox shown = Shown(reach);
    if (LaidOver(shown, record, nullptr, nullptr, paint)) return;
    return AsWholeTile(shown.top, shown.bottom, paint);  // the band holds it
  }
  PaintImage(cr_, slot, drawing, state_.filter);
  Recover();
}

bool Player::MayDrawInStrips(const PixelBox& reach, std::vector<std::array<double, 4>>* clipBoxes,
                             const Image* held) const {
  if (window_) return false;
  if (int64_t{reach.right - reach.left} * (reach.bottom - reach.top) < kStripImagePixels &&
      !(held && int64_t{held->Width()} * held->Height() >= kStripHeldImagePixels))
    return false;
  std::array<double, 4> box;
  for (const ClipShape* c = state_.clip.get(); c; c = c->previous.get()) {
    if (!AxisBox(c->path, box)) return false;
    if (clipBoxes) clipBoxes->push_back(box);
  }
  return true;
}

bool Player::DrawLargeImageInStrips(const ObjectSlot& slot, const ImageDrawing& drawing,
                                    const PixelBox& reach) {
  // Scaling a large image is most of an image page's playback, on one thread: where nothing but
  // the image's own path cuts it, its rows are sampled and laid on all cores instead. A band
  // samples and lays its own rows of it, as the whole tile's drawing has them.
  StripImage draw;
  if ((!slot.image && !slot.held) ||
      !MayDrawInStrips(reach, &draw.clipBoxes, slot.image ? nullptr : slot.held.get()))
    return false;
  draw.clipTouches = ClipMayTouch(reach);
  draw.image = slot.image.get();
  if (!draw.image && slot.held->IsStencil())
    draw.stencil = {slot.held->StencilBits(),   slot.held->Width(), slot.held->Height(),
                    slot.held->StencilStride(), slot.held->Paint(), slot.held->HasAlpha()};
  else if (!draw.image)
    draw.gray = {slot.held->GrayLevels(), slot.held->Width(), slot.held->Height(),
                 slot.held->GrayStride()};
  draw.ctm = drawing.ctm;
  draw.pattern = drawing.pattern;
  draw.filter = state_.filter;
  draw.antialias = state_.antialias;
  if (!banded_) {
    draw.target = surface_;
    return DrawImageInStrips(draw, drawing.userPath, PlaybackThreads());
  }
  const SurfacePtr view = BandAsWholeTile();
  draw.target = view.get();
  draw.rowsTop = rowsTop_;
  draw.rowsBottom = rowsBottom_;
  const bool drawn = DrawImageInStrips(draw, drawing.userPath, 1);
  cairo_surface_finish(view.get());
  if (drawn) cairo_surface_mark_dirty(surface_);
  return drawn;
}

void Player::PlusRecord(uint16_t type, uint16_t flags, ByteReader& r) {
  const MatrixOrder order = (flags & emf::kFlagAppend) ? MatrixOrder::Append : MatrixOrder::Prepend;
  switch (type) {
    case emf::kPlusHeader:
      sawPlusHeader_ = true;
      break;
    case emf::kPlusEndOfFile:
      ended_ = true;
      break;
    case emf::kPlusObject:
      objects_.DefineObject(flags, r, observer_ != nullptr);
      break;
    case emf::kPlusFillRects: {
      const uint32_t brush = r.U32();
      const uint32_t count = r.U32();
      if (!(flags & emf::kFlagSolidColor) || (flags & emf::kFlagCompressed)) break;
      for (uint32_t i = 0; i < count && r.Remaining() >= 16; ++i) {
        Path p(FillMode::Winding);
        p.AddRectangle(ReadRect(r));
        Fill(p, brush);
      }
      break;
    }
    case emf::kPlusFillPath: {
      const uint8_t* payload = r.Here();
      const uint32_t brush = r.U32();
      ObjectSlot& slot = objects_[flags & 0x3F];
      if (observer_) {
        // What an observer learns of a fill, read without parsing the path where it can be.
        DeviceBox box;
        const bool read = slot.kind == emf::kObjPath && slot.stored &&
                          StoredPathBox(slot.stored, slot.storedSize, DeviceMatrix(), box);
        if (observedFill_ == payload) {
          observedFill_ = nullptr;
          if (read) {
            observedGroup_.minY = box.minY, observedGroup_.maxY = box.maxY;
            observer_->GlyphGroup(observedGroup_);
          }
        }
        if (r.Failed() || !(flags & emf::kFlagSolidColor) || slot.kind != emf::kObjPath) break;
        if (!state_.clip || (read && (WellInside(box, state_.clip->open) ||
                                      RowsOutside(box.minY, box.maxY, rowsTop_, rowsBottom_))))
          break;  // the clip cannot touch it
        Fill(PathOf(slot), brush);
        break;
      }
      if (r.Failed() || !(flags & emf::kFlagSolidColor) || slot.kind != emf::kObjPath) break;
      if (slot.stored && StoredPathOutsideRows(slot.stored, slot.storedSize, DeviceMatrix(),
                                               rowsTop_, rowsBottom_))
        break;
      Fill(PathOf(slot), brush);
      break;
    }
    case emf::kPlusDrawPath: {
      const uint32_t penId = r.U32();
      ObjectSlot& path = objects_[flags & 0x3F];
      if (!r.Failed() && penId < objects_.size() && path.kind == emf::kObjPath &&
          objects_[penId].kind == emf::kObjPen && !StrokeOutsideRows(path, objects_[penId].pen))
        Stroke(PathOf(path), objects_[penId].pen);
      break;
    }
    case emf::kPlusDrawImage: {
      r.U32();  // image attributes: the alpha factor is part of the stored pixels
      const int32_t unit = r.I32();
      const RectF src = ReadRect(r);
      if (flags & emf::kFlagCompressed) break;
      const RectF dest = ReadRect(r);
      ObjectSlot& slot = objects_[flags & 0x3F];
      if (!r.Failed() && unit == 2 && slot.kind == emf::kObjImage)
        DrawImage(slot, src, dest, size_t(r.Here() - metafile_.Data().data()));
      break;
    }
    case emf::kPlusSetAntiAliasMode:
      state_.antialias = flags & 1;
      cairo_set_antialias(cr_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      break;
    case emf::kPlusSetTextRenderingHint: {
      const auto hint = TextRenderingHint(flags & 0xFF);
      state_.gridFit = hint == TextRenderingHint::SingleBitPerPixelGridFit ||
                       hint == TextRenderingHint::AntiAliasGridFit ||
                       hint == TextRenderingHint::ClearTypeGridFit;
      break;
    }
    case emf::kPlusSetInterpolationMode:
      state_.filter = CairoFilter(flags & 0xFF);
      break;
    case emf::kPlusSetPixelOffsetMode: {
      const auto mode = PixelOffsetMode(flags & 0xFF);
      // cairo's pixel centres lie on half coordinates, as with the half offset; the other modes
      // put them on whole coordinates.
      state_.pixelOffset =
          mode == PixelOffsetMode::Half || mode == PixelOffsetMode::HighQuality ? 0.0 : 0.5;
      break;
    }
    case emf::kPlusSave: {
      const uint32_t index = r.U32();
      saved_.emplace_back(index, state_);
      break;
    }
    case emf::kPlusRestore: {
      const uint32_t index = r.U32();
      auto it = std::find_if(saved_.begin(), saved_.end(),
                             [index](const auto& s) { return s.first == index; });
      if (it == saved_.end()) break;
      state_ = it->second;
      saved_.erase(it, saved_.end());
      cairo_set_antialias(cr_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      if (!clipApplied_ || appliedClip_ != state_.clip) ApplyClip();
      Recover();
      break;
    }
    case emf::kPlusSetWorldTransform: {
      const Matrix m = ReadMatrix(r);
      if (!r.Failed()) state_.world = m;
      break;
    }
    case emf::kPlusResetWorldTransform:
      state_.world = Matrix{};
      break;
    case emf::kPlusMultiplyWorldTransform: {
      const Matrix m = ReadMatrix(r);
      if (!r.Failed()) state_.world.Multiply(m, order);
      break;
    }
    case emf::kPlusTranslateWorldTransform: {
      const float dx = r.F32(), dy = r.F32();
      if (!r.Failed()) state_.world.Multiply(Matrix::Translation(dx, dy), order);
      break;
    }
    case emf::kPlusScaleWorldTransform: {
      const float sx = r.F32(), sy = r.F32();
      if (!r.Failed()) state_.world.Multiply(Matrix::Scaling(sx, sy), order);
      break;
    }
    case emf::kPlusRotateWorldTransform: {
      const float a = r.F32();
      if (!r.Failed()) state_.world.Multiply(Matrix::Rotation(a), order);
      break;
    }
    case emf::kPlusSetPageTransform: {
      const float scale = r.F32();
      if (r.Failed()) break;
      state_.page = Matrix::Scaling(scale * PageUnitScale(flags & 0xFF, dpi_),
                                    scale * PageUnitScale(flags & 0xFF, dpiY_));
      break;
    }
    case emf::kPlusResetClip:
      state_.clip = nullptr;
      ApplyClip();
      break;
    case emf::kPlusSetClipRect: {
      const RectF rect = ReadRect(r);
      const uint8_t mode = (flags >> 8) & 0x0F;
      if (r.Failed() || mode > 1) break;
      Path p(FillMode::Winding);
      p.AddRectangle(rect);
      Clip(p, CombineMode(mode));
      break;
    }
    case emf::kPlusSetClipPath: {
      const uint8_t mode = (flags >> 8) & 0x0F;
      ObjectSlot& slot = objects_[flags & 0x3F];
      if (mode <= 1 && slot.kind == emf::kObjPath) Clip(PathOf(slot), CombineMode(mode));
      break;
    }
    default:
      break;  // records without effect on a bitmap
  }
}

bool Player::PlayRecordAt(const uint8_t* data, size_t size, size_t& at) {
  PlusHeader h;
  if (!ReadPlusHeader(data, size, at, h)) return false;
  ByteReader r(data + at + 12, h.dataSize);
  record_ = size_t(r.Here() - metafile_.Data().data());
  PlusRecord(h.type, h.flags, r);
  at += h.recordSize;
  return true;
}

bool Player::PassedOver(const uint8_t* data, size_t size, size_t& at) {
  const size_t base = size_t(data - metafile_.Data().data());
  const std::vector<GlyphRows::Group>& groups = glyphRows_->groups;
  while (nextGroup_ < groups.size() && groups[nextGroup_].start < base + at) ++nextGroup_;
  // A run of glyphs outside the rows is passed over at once: each leaves its outline in its
  // slot, where only the last one's stays.
  size_t object = 0;
  int slot = -1;
  for (; nextGroup_ < groups.size(); ++nextGroup_) {
    const GlyphRows::Group& g = groups[nextGroup_];
    if (g.start != base + at || g.end > base + size ||
        !RowsOutside(g.minY, g.maxY, rowsTop_, rowsBottom_))
      break;
    const int itsSlot = data[g.object - base + 2] & 0x3F;
    if (slot >= 0 && itsSlot != slot) PlayRecordAt(data, size, object);
    object = g.object - base;
    slot = itsSlot;
    at = g.end - base;
  }
  if (slot < 0) return false;
  PlayRecordAt(data, size, object);
  // The groups' Restore brings back the clip they began with, and applies it whole to cr_ as
  // the Restore record does.
  if (!clipApplied_ || appliedClip_ != state_.clip) ApplyClip();
  Recover();
  return true;
}

void Player::PlusRecords(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (!ended_ && size - at >= 12) {
    const uint16_t type = uint16_t(data[at] | data[at + 1] << 8);
    if (type == emf::kPlusSave) {
      if (glyphRows_ && PassedOver(data, size, at)) continue;
      if (observer_ && observer_->WantsGlyphGroups()) {
        GlyphRows::Group g;
        const uint8_t* fill = nullptr;
        size_t inside = 0, restore = 0;
        if (MatchGlyphGroup(data, size, at, g, fill, inside, restore) && !SavedAs(data + at + 12)) {
          const size_t base = size_t(data - metafile_.Data().data());
          observedGroup_ = {base + g.start, base + g.object, base + g.end, 0, 0};
          observedFill_ = fill;
          // The records between the Save and the Restore change only the transform and the
          // hint of the state: those are put back instead of saving and restoring it whole.
          const Matrix world = state_.world;
          const bool gridFit = state_.gridFit;
          for (at = inside; at < restore;)
            if (!PlayRecordAt(data, size, at)) return;
          state_.world = world;
          state_.gridFit = gridFit;
          at = g.end;
          continue;
        }
      }
    }
    if (!PlayRecordAt(data, size, at)) return;
  }
}

void Player::Run(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (!ended_ && size - at >= 8) {
    ByteReader h(data + at, size - at);
    const uint32_t type = h.U32();
    const uint32_t recordSize = h.U32();
    if (recordSize < 8 || recordSize > size - at) return;
    if (type == emf::kEmrEof) return;
    if (type == emf::kEmrComment && recordSize >= 16) {
      ByteReader c(data + at + 8, recordSize - 8);
      const uint32_t dataSize = c.U32();
      if (c.U32() == emf::kEmfPlusCommentId && dataSize >= 4 && dataSize <= recordSize - 12)
        PlusRecords(data + at + 16, dataSize - 4);
    }
    at += recordSize;
  }
}

}  // namespace

void BandShare::DrawingWhole(const std::function<void()>& draw) {
  drawingWhole_.acquire();
  struct Release {
    std::counting_semaphore<2>& slots;
    ~Release() { slots.release(); }
  } release{drawingWhole_};
  draw();
}

void ReleaseRowsKeptByThisThread() {
  SpareRows::ReleaseKept();
}

void PlayMetafileRows(const Metafile& metafile, int width, int height, int rotation, int top,
                      int rows, uint8_t* data, int64_t stride, const PlaybackOptions& options,
                      BandShare* share) {
  Matrix base;
  if (!BaseTransform(metafile.FrameWidth(), metafile.FrameHeight(), width, height, rotation, base))
    return;
  top = std::max(top, 0);
  const int bottom = std::min(top + rows, height);
  for (int ty = top / kTileSize * kTileSize; ty < bottom; ty += kTileSize) {
    const int th = std::min(kTileSize, height - ty);
    const int from = std::max(top, ty) - ty, to = std::min(bottom, ty + th) - ty;
    for (int tx = 0; tx < width; tx += kTileSize) {
      const int tw = std::min(kTileSize, width - tx);
      // The tile's rows [from, to), moved up onto the caller's rows.
      uint8_t* rowsData = data + stride * (ty + from - top) + int64_t{tx} * 4;
      // Held from the start, so that a failure while playing does not leak the surface.
      const SurfacePtr surface(cairo_image_surface_create_for_data(rowsData, CAIRO_FORMAT_ARGB32,
                                                                   tw, to - from, int(stride)),
                               cairo_surface_destroy);
      if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw EGraphicsError("Cannot draw onto the bitmap");
      if (from > 0) cairo_surface_set_device_offset(surface.get(), 0, -from);
      Matrix tile = base;
      tile.dx -= tx;
      tile.dy -= ty;
      {
        Player player(surface.get(), tile, metafile, options, tw, th, from, to, share, tx, ty);
        // Where the glyphs lie was learnt for the whole page, a single tile.
        const GlyphRows* glyphs = share ? share->Glyphs() : nullptr;
        if (glyphs && glyphs->width == width && glyphs->height == height &&
            glyphs->rotation == rotation && tw == width && th == height)
          player.UseGlyphRows(glyphs);
        player.Run(metafile.Data().data(), metafile.Data().size());
        player.Finish();
      }
      cairo_surface_finish(surface.get());
    }
  }
}

bool ObservePlayback(const Metafile& metafile, int width, int height, int rotation,
                     DrawingObserver& observer) {
  if (width > kTileSize || height > kTileSize) return false;
  Matrix base;
  if (!BaseTransform(metafile.FrameWidth(), metafile.FrameHeight(), width, height, rotation, base))
    return true;  // draws nothing
  const SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1),
                           cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  Player player(surface.get(), base, metafile, {}, width, height, 0, height, nullptr, 0, 0);
  player.ObserveInto(&observer);
  player.Run(metafile.Data().data(), metafile.Data().size());
  return true;
}

void PlayMetafile(const Metafile& metafile, Bitmap& target, int rotation,
                  const PlaybackOptions& options) {
  PlayMetafileRows(metafile, target.Width(), target.Height(), rotation, 0, target.Height(),
                   target.Data(), target.Stride(), options, nullptr);
}

void PlayOnWhite(const Metafile* metafile, Bitmap& target, int width, int height, int rotation,
                 const PlaybackOptions& options) {
  const int w = std::clamp(width, 0, target.Width());
  const int h = std::clamp(height, 0, target.Height());
  if (w == target.Width() && h == target.Height()) {
    target.Fill(0xFFFFFFFF);
  } else {
    for (int y = 0; y < h; ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(target.Data() + target.Stride() * y), w, 0xFFFFFFFFu);
  }
  if (metafile) PlayMetafile(*metafile, target, rotation, options);
}

Bitmap RenderMetafile(const Metafile& metafile, int width, int height, int rotation,
                      const PlaybackOptions& options) {
  Bitmap bitmap(width, height, 0xFFFFFFFF);
  PlayMetafile(metafile, bitmap, rotation, options);
  return bitmap;
}

}  // namespace vx::gfx
