#include "platform/graphics/glyph_mask_cache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/graphics/cairo_paths.h"
#include "platform/graphics/glyph_mask_raster.h"

namespace vx::gfx {
namespace {

// Outlines beyond these are no glyphs worth a mask: drawn as paths.
constexpr size_t kMaxGlyphPoints = 4096;
constexpr double kMaxGlyphPixels = 512;
// Masks are placed at whole device pixels well inside cairo's fixed-point range.
constexpr double kPlacementGuard = 1 << 20;
// Bookkeeping of one entry beyond its mask and outline.
constexpr size_t kEntryOverhead = 192;

struct Key {
  uint64_t hash = 0;
  double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
  int phaseX = 0, phaseY = 0;
  FillMode fill = FillMode::Alternate;
};

// Coverage in plain bytes: a cairo surface per mask cost more than most masks themselves.
struct Mask {
  int left = 0, top = 0, width = 0, height = 0, stride = 0;  // stride as cairo's A8 surfaces
  std::vector<uint8_t> alpha;
};

struct Entry {
  Key key;
  std::vector<PointF> points;
  std::vector<uint8_t> types;
  std::shared_ptr<const Mask> mask;  // held on by a fill in progress when evicted meanwhile
  size_t bytes = 0;
};

uint64_t Mix(uint64_t h, uint64_t v) {
  return (h ^ v) * 0x9E3779B97F4A7C15ull + (h >> 29);
}

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

bool SameOutline(const Entry& e, const Key& k, const Path& path) {
  const Key& a = e.key;
  return a.m11 == k.m11 && a.m12 == k.m12 && a.m21 == k.m21 && a.m22 == k.m22 &&
         a.phaseX == k.phaseX && a.phaseY == k.phaseY && a.fill == k.fill &&
         e.points.size() == path.PointCount() && e.types == path.Types() &&
         std::memcmp(e.points.data(), path.Points().data(), e.points.size() * sizeof(PointF)) == 0;
}

// Entries by hash, one per hash, in one flat array probed linearly: a lookup touches a single
// cache line where node-based maps chase two or three pointers, which showed on text pages.
class HashIndex {
 public:
  using Iterator = std::list<Entry>::iterator;

  // The slot holding `hash`, or an empty one.
  const Iterator* Find(uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const Slot& s = slots_[Probe(hash)];
    return s.used ? &s.entry : nullptr;
  }

  void Insert(uint64_t hash, Iterator entry) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Slot& s = slots_[Probe(hash)];
    if (!s.used) ++count_;
    s = {hash, entry, true};
  }

  void Erase(uint64_t hash) {
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    size_t hole = Probe(hash);
    if (!slots_[hole].used) return;
    // Later slots of the run move back into the hole unless their home lies after it.
    for (size_t next = (hole + 1) & mask; slots_[next].used; next = (next + 1) & mask) {
      const size_t home = slots_[next].hash & mask;
      const bool staysPut =
          hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (staysPut) continue;
      slots_[hole] = slots_[next];
      hole = next;
    }
    slots_[hole].used = false;
    --count_;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    Iterator entry{};
    bool used = false;
  };

  size_t Probe(uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].used && slots_[i].hash != hash) i = (i + 1) & mask;
    return i;
  }

  void Grow() {
    std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.used) slots_[Probe(s.hash)] = s;
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t count_ = 0;
};

uint32_t Div255(uint32_t x) {
  x += 0x80;
  return (x + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
// Div255 in 16-bit lanes: every product of two bytes, plus the rounding, fits in them.
inline __m128i Div255Lanes(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(0x80));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Colour `s` over pixels `p` at coverage `a`, two pixels' channels in 16-bit lanes each.
inline __m128i OverLanes(__m128i s, __m128i p, __m128i a) {
  const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return _mm_add_epi16(Div255Lanes(_mm_mullo_epi16(s, a)), Div255Lanes(_mm_mullo_epi16(p, keep)));
}
#endif

// One row of BlendOpaque. Where SSE2 is there (every x86-64), four pixels at a time: the
// arithmetic below gives the colour itself at full coverage and the pixel itself at none
// (Div255(255 × c) is c), so a group mixing the two needs no branch.
void BlendOpaqueRow(const uint8_t* m, int width, uint32_t* d, uint32_t src) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), solid = _mm_set1_epi32(int(src));
  const __m128i s = _mm_unpacklo_epi8(solid, zero);
  for (; x + 4 <= width; x += 4) {
    uint32_t cover;
    std::memcpy(&cover, m + x, 4);
    if (cover == 0) continue;
    auto* to = reinterpret_cast<__m128i*>(d + x);
    if (cover == 0xFFFFFFFFu) {
      _mm_storeu_si128(to, solid);
      continue;
    }
    __m128i a = _mm_cvtsi32_si128(int(cover));
    a = _mm_unpacklo_epi8(a, a);
    a = _mm_unpacklo_epi16(a, a);  // each coverage byte once per channel
    const __m128i p = _mm_loadu_si128(to);
    const __m128i lo = OverLanes(s, _mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(a, zero));
    const __m128i hi = OverLanes(s, _mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(a, zero));
    _mm_storeu_si128(to, _mm_packus_epi16(lo, hi));
  }
#endif
  const uint32_t sr = (src >> 16) & 0xFF, sg = (src >> 8) & 0xFF, sb = src & 0xFF;
  for (; x < width; ++x) {
    const uint32_t a = m[x];
    if (a == 0) continue;
    if (a == 255) {
      d[x] = src;
      continue;
    }
    const uint32_t p = d[x], keep = 255 - a;
    const uint32_t pa = p >> 24, pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
    d[x] = (a + Div255(pa * keep)) << 24 | (Div255(sr * a) + Div255(pr * keep)) << 16 |
           (Div255(sg * a) + Div255(pg * keep)) << 8 | (Div255(sb * a) + Div255(pb * keep));
  }
}

// Solid opaque `color` through `mask` over premultiplied pixels, rounded as pixman rounds its
// solid-over-mask composite, so the result matches the cairo path to the bit.
void BlendOpaque(const uint8_t* mask, int maskStride, int width, int height, uint8_t* target,
                 int targetStride, Argb color) {
  const uint32_t src = 0xFF000000u | (color & 0xFFFFFFu);
  for (int y = 0; y < height; ++y)
    BlendOpaqueRow(mask + size_t(y) * maskStride, width,
                   reinterpret_cast<uint32_t*>(target + size_t(y) * targetStride), src);
}

// The mask of `path` under `local` (device pixels less the whole-pixel origin), with a pixel
// of margin; null for outlines larger than glyphs or placed beyond the guard.
std::shared_ptr<const Mask> Rasterize(const Path& path, const Matrix& local) {
  // Only glyph-sized outlines: the bounds of the points hold the curves they control.
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (const PointF& p : path.Points()) {
    double x = p.x, y = p.y;
    local.Apply(x, y);
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  if (!(maxX - minX <= kMaxGlyphPixels && maxY - minY <= kMaxGlyphPixels)) return nullptr;
  if (!(std::fabs(minX) <= kPlacementGuard && std::fabs(maxX) <= kPlacementGuard &&
        std::fabs(minY) <= kPlacementGuard && std::fabs(maxY) <= kPlacementGuard))
    return nullptr;
  auto mask = std::make_shared<Mask>();
  mask->left = int(std::floor(minX)) - 1;
  mask->top = int(std::floor(minY)) - 1;
  mask->width = int(std::ceil(maxX)) + 1 - mask->left;
  mask->height = int(std::ceil(maxY)) + 1 - mask->top;
  mask->stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, mask->width);
  mask->alpha.assign(size_t(mask->stride) * size_t(mask->height), 0);
  Matrix toMask = local;
  toMask.dx -= mask->left;
  toMask.dy -= mask->top;
  if (!RasterizeGlyphMask(path, toMask, mask->alpha.data(), mask->width, mask->height,
                          mask->stride))
    return nullptr;
  return mask;
}

// The cache is split by hash into shards, each its own least-recently-used list under its own
// lock: the bands of a page look glyphs up on several threads at once, and one lock taken for
// every glyph kept them waiting on each other. Which shard evicts what changes only which masks
// are rasterised again, never a pixel.
struct Shard {
  std::mutex mutex;
  size_t capacity = 0;
  size_t used = 0;
  uint64_t lookups = 0, misses = 0;
  std::list<Entry> entries;  // most recently used first
  // One entry per hash: an outline whose hash another holds already takes its place, which
  // keeps every lookup to a single probe (such a clash is rare and only costs a mask).
  HashIndex index;

  const Entry* Find(const Key& key, const Path& path) {
    const HashIndex::Iterator* it = index.Find(key.hash);
    if (!it || !SameOutline(**it, key, path)) return nullptr;
    const HashIndex::Iterator entry = *it;
    entries.splice(entries.begin(), entries, entry);
    return &*entry;
  }

  void Remove(std::list<Entry>::iterator entry) {
    index.Erase(entry->key.hash);
    used -= entry->bytes;
    entries.erase(entry);
  }

  void Insert(Entry e) {
    if (const HashIndex::Iterator* it = index.Find(e.key.hash)) Remove(*it);
    used += e.bytes;
    entries.push_front(std::move(e));
    index.Insert(entries.front().key.hash, entries.begin());
    Evict();
  }

  void Evict() {
    while (used > capacity && !entries.empty()) Remove(std::prev(entries.end()));
  }
};

constexpr int kShardBits = 4;
constexpr size_t kShards = size_t{1} << kShardBits;

}  // namespace

struct GlyphMaskCache::Impl {
  std::mutex capacityMutex;  // orders SetCapacity calls; each shard has its own lock
  std::atomic<size_t> capacity{kDefaultCapacity};
  std::array<Shard, kShards> shards;

  // The shard of a hash: its top bits, which the shard's own index does not probe by.
  Shard& ShardOf(uint64_t hash) { return shards[size_t(hash >> (64 - kShardBits))]; }
};

GlyphMaskCache::GlyphMaskCache() : impl_(std::make_unique<Impl>()) {
  for (Shard& s : impl_->shards) s.capacity = kDefaultCapacity / kShards;
}
GlyphMaskCache::~GlyphMaskCache() = default;

GlyphMaskCache& GlyphMaskCache::Shared() {
  static GlyphMaskCache cache;
  return cache;
}

void GlyphMaskCache::SetCapacity(size_t bytes) {
  std::lock_guard order(impl_->capacityMutex);
  impl_->capacity = bytes;
  for (Shard& s : impl_->shards) {
    std::lock_guard lock(s.mutex);
    s.capacity = bytes / kShards;
    s.Evict();
  }
}

size_t GlyphMaskCache::Capacity() const {
  return impl_->capacity;
}

size_t GlyphMaskCache::BytesUsed() const {
  size_t used = 0;
  for (Shard& s : impl_->shards) {
    std::lock_guard lock(s.mutex);
    used += s.used;
  }
  return used;
}

GlyphMaskCache::Counts GlyphMaskCache::Counted() const {
  Counts counts;
  for (Shard& s : impl_->shards) {
    std::lock_guard lock(s.mutex);
    counts.lookups += s.lookups;
    counts.misses += s.misses;
  }
  return counts;
}

bool GlyphMaskCache::Fill(cairo_t* cr, const Path& path, const Matrix& device, Argb color,
                          const DirectTarget* direct, bool directOnly) {
  const size_t count = path.PointCount();
  if (count == 0 || count > kMaxGlyphPoints || !device.IsFinite()) return false;
  if (std::fabs(device.dx) > kPlacementGuard || std::fabs(device.dy) > kPlacementGuard)
    return false;
  // The origin split into whole pixels and a rounded phase within the pixel.
  double originX = std::floor(device.dx), originY = std::floor(device.dy);
  int phaseX = int(std::lround((device.dx - originX) * kPhases));
  int phaseY = int(std::lround((device.dy - originY) * kPhases));
  if (phaseX == kPhases) phaseX = 0, originX += 1;
  if (phaseY == kPhases) phaseY = 0, originY += 1;
  const Matrix local{device.m11,
                     device.m12,
                     device.m21,
                     device.m22,
                     double(phaseX) / kPhases,
                     double(phaseY) / kPhases};

  Key key{0, local.m11, local.m12, local.m21, local.m22, phaseX, phaseY, path.GetFillMode()};
  const std::string_view pointBytes(reinterpret_cast<const char*>(path.Points().data()),
                                    count * sizeof(PointF));
  const std::string_view typeBytes(reinterpret_cast<const char*>(path.Types().data()), count);
  uint64_t h = std::hash<std::string_view>{}(pointBytes);
  h = Mix(h, std::hash<std::string_view>{}(typeBytes));
  for (double d : {local.m11, local.m12, local.m21, local.m22}) h = Mix(h, Bits(d));
  h = Mix(h, uint64_t(phaseX * kPhases + phaseY) * 2 + uint64_t(key.fill == FillMode::Winding));
  key.hash = h;

  Shard& shard = impl_->ShardOf(h);
  std::shared_ptr<const Mask> mask;
  {
    std::lock_guard lock(shard.mutex);
    if (impl_->capacity == 0) return false;
    ++shard.lookups;
    if (const Entry* e = shard.Find(key, path)) mask = e->mask;
  }
  if (!mask) {
    mask = Rasterize(path, local);
    if (!mask) return false;
    Entry e;
    e.key = key;
    e.points = path.Points();
    e.types = path.Types();
    e.mask = mask;
    e.bytes = mask->alpha.size() + count * (sizeof(PointF) + 1) + kEntryOverhead;
    std::lock_guard lock(shard.mutex);
    ++shard.misses;
    if (shard.capacity >= e.bytes && !shard.Find(key, path)) shard.Insert(std::move(e));
  }
  const int x = int(originX) + mask->left, y = int(originY) + mask->top;
  if (direct && AlphaOf(color) == 255 && x >= direct->left && y >= direct->top &&
      x + mask->width <= direct->right && y + mask->height <= direct->bottom) {
    const int from = std::max(y, direct->firstRow);
    const int to = std::min(y + mask->height, direct->endRow);
    if (from >= to) return true;
    cairo_surface_flush(direct->surface);
    const int stride = cairo_image_surface_get_stride(direct->surface);
    BlendOpaque(mask->alpha.data() + size_t(from - y) * mask->stride, mask->stride, mask->width,
                to - from,
                cairo_image_surface_get_data(direct->surface) +
                    size_t(from - direct->firstRow) * stride + size_t(x) * 4,
                stride, color);
    cairo_surface_mark_dirty_rectangle(direct->surface, x, from, mask->width, to - from);
    return true;
  }
  if (directOnly) return false;
  const SurfacePtr surface(
      cairo_image_surface_create_for_data(const_cast<uint8_t*>(mask->alpha.data()), CAIRO_FORMAT_A8,
                                          mask->width, mask->height, mask->stride),
      cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  SetSourceArgb(cr, color);
  cairo_mask_surface(cr, surface.get(), originX + mask->left, originY + mask->top);
  // The surface borrows the mask's bytes: nothing of it may outlive this call.
  cairo_surface_finish(surface.get());
  return true;
}

}  // namespace vx::gfx
