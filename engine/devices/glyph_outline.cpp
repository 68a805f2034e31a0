/*
 * Turns a font program's glyph outlines into gfx paths for a device and keeps the results.
 * DrawFontGlyph picks the glyph and resolves it at an em size of at least 50 pixels and at most
 * the processor's maximum. It then copies a cached outline, or draws one through AddGlyphOutline,
 * which decodes the processor's flat point list. TvxGlyphPathCache stores each outline at its em
 * size along with copies scaled to each font size. It counts points and drops everything once past
 * the limit.
 */
#include "engine/devices/glyph_outline.h"

#include <bit>
#include <cmath>

#include "engine/base/limits.h"
#include "engine/fonts/font.h"
#include "engine/fonts/glyph_choice.h"
#include "platform/graphics/glyph_outline_path.h"

namespace vx {

namespace {

// Glyphs are asked for at no fewer pixels than this (smaller text is scaled down from it).
constexpr int kMinGlyphSize = 50;

gfx::PointF Point(double x, double y) {
  return {static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace

void AddGlyphOutline(void* data, const TvxPointsList& points, bool evenOdd, double, double, bool) {
  auto& path = *static_cast<gfx::Path*>(data);
  path.SetFillMode(evenOdd ? gfx::FillMode::Alternate : gfx::FillMode::Winding);
  gfx::FigureBuilder figures(path);
  auto at = [&points](size_t i) { return Point(points[i], points[i + 1]); };
  size_t i = 0;
  const size_t n = points.size();
  while (i < n) {
    const int code = static_cast<int>(points[i]);
    // Each command is its code followed by x,y pairs: one pair for a move or a line, two for a
    // conic, three for a cubic. The bound check makes sure every coordinate is present; a move at
    // i = 0 needs at least 3 values.
    if (code == pcMoveTo && i + 2 < n) {
      figures.MoveTo(at(i + 1));
      i += 3;
    } else if (code == pcLineTo && i + 2 < n) {
      figures.LineTo(at(i + 1));
      i += 3;
    } else if (code == pcConicTo && i + 4 < n) {
      figures.ConicTo(at(i + 1), at(i + 3));
      i += 5;
    } else if (code == pcCubicTo && i + 6 < n) {
      figures.CubicTo(at(i + 1), at(i + 3), at(i + 5));
      i += 7;
    } else {
      break;  // the processor builds only these four codes, each whole
    }
  }
  figures.Close();
}

uint8_t DrawFontGlyph(TvxFontProcessor& processor, const TvxPDFont& font, uint16_t code,
                      std::string_view glyphName, double fontSize, gfx::Path& glyph,
                      TvxGlyphPathCache* cache) {
  glyph.Reset();
  glyph.SetFillMode(gfx::FillMode::Winding);
  // A NaN or infinite size yields an empty path and the no-glyph code before any glyph work.
  if (!std::isfinite(fontSize)) return kFontProcessorNoGlyph;
  // The em in pixels that outlines are asked for, and the scale from it to the font size.
  int size = kMinGlyphSize;
  // A font size of 12 is drawn at 50 and scaled by 0.24, and 72.4 rounds to 72 with a scale of
  // about 1.0056. A size of -12 also uses 50, and its scale of -0.24 turns the glyph half a turn.
  if (fontSize >= kMinGlyphSize)
    size = fontSize >= kFontProcessorMaxSize ? kFontProcessorMaxSize
                                             : static_cast<int>(std::lround(fontSize));
  const double scale = fontSize / size;

  // ResolveGlyph fills in the glyph and kerning below; the processor pointer keeps outlines of
  // different processors apart.
  TvxGlyphPathCache::Key key{&processor, 0, size, 0};
  uint32_t chosen = 0;
  if (uint8_t error = ChooseGlyph(processor, font, code, glyphName, chosen)) return error;
  if (uint8_t error = processor.ResolveGlyph(std::u16string(1, static_cast<char16_t>(chosen)), size,
                                             true, TvxGlyphMode::ByIndex, key.glyph, key.kerning))
    return error;
  if (cache) {
    // A cached error is returned as it is, so a glyph without an outline is not drawn again.
    if (TvxGlyphPathCache::Entry* hit = cache->Find(key)) {
      if (!hit->error) cache->Scaled(*hit, fontSize, scale, glyph);
      return hit->error;
    }
  }
  double penX = 0, penY = 0;
  const uint8_t error = processor.DrawResolvedGlyph(key.glyph, size, key.kerning, penX, penY,
                                                    &glyph, AddGlyphOutline);
  // The result is added even on error so that failures are remembered. Without a cache, the fresh
  // path is scaled in place unless the scale is 1.
  if (cache) {
    TvxGlyphPathCache::Entry& entry = cache->Add(key, error, glyph);
    if (!error) cache->Scaled(entry, fontSize, scale, glyph);
  } else if (!error && scale != 1) {
    glyph.Transform(gfx::Matrix::Scaling(scale, scale));
  }
  return error;
}

bool TvxGlyphPathCache::Key::operator==(const Key& o) const {
  // Bit patterns, so that a key always finds itself (and 0 and -0 stay apart).
  return processor == o.processor && glyph == o.glyph && size == o.size &&
         std::bit_cast<uint64_t>(kerning) == std::bit_cast<uint64_t>(o.kerning);
}

size_t TvxGlyphPathCache::KeyHash::operator()(const Key& k) const {
  // Each field is folded into the processor's address with an xor, a multiply by a large odd
  // constant and a shift. Kerning is hashed by its bits to agree with operator==.
  uint64_t h = reinterpret_cast<uintptr_t>(k.processor);
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
  mix(k.glyph);
  mix(static_cast<uint32_t>(k.size));
  mix(std::bit_cast<uint64_t>(k.kerning));
  return static_cast<size_t>(h);
}

TvxGlyphPathCache::Entry* TvxGlyphPathCache::Find(const Key& key) {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

TvxGlyphPathCache::Entry& TvxGlyphPathCache::Add(const Key& key, uint8_t error,
                                                 const gfx::Path& path) {
  // Errors count no points. When this entry would pass the limit, the whole cache is cleared first
  // and the new entry starts a fresh count.
  const size_t points = error ? 0 : path.PointCount();
  if (points_ + points > limits::kRecordedGlyphPoints) Clear();
  // operator[] reuses an existing entry for the key, so its old scaled copies are dropped.
  Entry& entry = entries_[key];
  entry.error = error;
  entry.scaled.clear();
  if (!error) entry.path = path;
  points_ += points + 4;  // a few points' worth for the entry itself
  return entry;
}

void TvxGlyphPathCache::Scaled(Entry& entry, double fontSize, double scale, gfx::Path& out) {
  // A scale of 1 means the font size equals the em size, so the em outline is copied without
  // keeping a scaled copy.
  if (scale == 1) {
    out = entry.path;
    return;
  }
  // Font sizes are matched by bit pattern, like the key's kerning.
  const uint64_t size = std::bit_cast<uint64_t>(fontSize);
  for (const auto& [keptSize, path] : entry.scaled) {
    if (keptSize == size) {
      out = path;
      return;
    }
  }
  out = entry.path;
  out.Transform(gfx::Matrix::Scaling(scale, scale));
  const size_t points = out.PointCount() + 4;
  if (points_ + points > limits::kRecordedGlyphPoints) {
    Clear();  // `entry` goes too; `out` is the caller's own
    return;
  }
  entry.scaled.emplace_back(size, out);
  points_ += points;
}

// Resets the point count with the entries so the limit is measured afresh.
void TvxGlyphPathCache::Clear() {
  entries_.clear();
  points_ = 0;
}

}  // namespace vx
