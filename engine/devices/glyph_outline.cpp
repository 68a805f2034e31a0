#include "engine/devices/glyph_outline.h"

#include <bit>
#include <cmath>

#include "engine/base/limits.h"
#include "engine/fonts/font.h"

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
  bool open = false;
  double cx = 0, cy = 0;  // the current point
  size_t i = 0;
  const size_t n = points.size();
  while (i < n) {
    const int code = static_cast<int>(points[i]);
    if (code == pcMoveTo && i + 2 < n) {
      if (open) path.CloseFigure();
      path.StartFigure();
      open = true;
      cx = points[i + 1], cy = points[i + 2];
      i += 3;
    } else if (code == pcLineTo && i + 2 < n) {
      path.AddLine(Point(cx, cy), Point(points[i + 1], points[i + 2]));
      cx = points[i + 1], cy = points[i + 2];
      i += 3;
    } else if (code == pcConicTo && i + 4 < n) {
      // The quadratic through (cx, cy) as the cubic that traces the same curve.
      const double qx = points[i + 1], qy = points[i + 2];
      const double x = points[i + 3], y = points[i + 4];
      const double c1x = cx + (qx - cx) * 2 / 3, c1y = cy + (qy - cy) * 2 / 3;
      const double c2x = c1x + (x - cx) / 3, c2y = c1y + (y - cy) / 3;
      path.AddBezier(Point(cx, cy), Point(c1x, c1y), Point(c2x, c2y), Point(x, y));
      cx = x, cy = y;
      i += 5;
    } else if (code == pcCubicTo && i + 6 < n) {
      path.AddBezier(Point(cx, cy), Point(points[i + 1], points[i + 2]),
                     Point(points[i + 3], points[i + 4]), Point(points[i + 5], points[i + 6]));
      cx = points[i + 5], cy = points[i + 6];
      i += 7;
    } else {
      break;  // the processor builds only these four codes, each whole
    }
  }
  if (open) path.CloseFigure();
}

uint32_t CharMapFor(const TvxPDFont& font) {
  const std::string& encoding = font.GetEncodingName();
  const TvxFontKind kind = font.GetFontKind();
  if (kind == fkTrueType) {
    if (font.IsSymbolic()) return kCharMapAny;
    if (encoding == "WinAnsiEncoding") return kCharMapUnicode;
    if (encoding == "CustomEncoding")
      return font.GetBaseEncodingName() == "WinAnsiEncoding" ? kCharMapUnicode : kCharMapAppleRoman;
    return kCharMapAppleRoman;
  }
  return encoding == "MacRomanEncoding" ? kCharMapAppleRoman : kCharMapAny;
}

uint8_t DrawFontGlyph(TvxFontProcessor& processor, const TvxPDFont& font, uint16_t code,
                      std::string_view glyphName, double fontSize, gfx::Path& glyph,
                      TvxGlyphPathCache* cache) {
  glyph.Reset();
  glyph.SetFillMode(gfx::FillMode::Winding);
  if (!std::isfinite(fontSize)) return kFontProcessorNoGlyph;
  // The em in pixels that outlines are asked for, and the scale from it to the font size.
  int size = kMinGlyphSize;
  if (fontSize >= kMinGlyphSize)
    size = fontSize >= kFontProcessorMaxSize ? kFontProcessorMaxSize
                                             : static_cast<int>(std::lround(fontSize));
  const double scale = fontSize / size;

  double penX = 0, penY = 0;
  TvxGlyphPathCache::Key key{&processor, 0, size, 0, fontSize};
  bool cached = false;
  auto draw = [&](std::u16string_view text, TvxGlyphMode mode) {
    if (uint8_t error = processor.ResolveGlyph(text, size, true, mode, key.glyph, key.kerning))
      return error;
    if (cache) {
      if (const TvxGlyphPathCache::Entry* hit = cache->Find(key)) {
        if (!hit->error) glyph = hit->path;
        cached = !hit->error;
        return hit->error;
      }
    }
    const uint8_t error = processor.DrawResolvedGlyph(key.glyph, size, key.kerning, penX, penY,
                                                      &glyph, AddGlyphOutline);
    if (error && cache) cache->Add(key, error, glyph);
    return error;
  };
  const std::u16string single(1, static_cast<char16_t>(code));
  const TvxFontKind kind = font.GetFontKind();
  uint8_t error;
  if (kind == fkType1 || kind == fkType1C || kind == fkType1OpenType) {
    if (!glyphName.empty()) {
      std::u16string name;
      for (char c : glyphName) name.push_back(static_cast<uint8_t>(c));
      error = draw(name, TvxGlyphMode::ByName);
    } else {
      error = draw(single, TvxGlyphMode::ByCode);
    }
  } else if (font.IsCIDFont()) {
    error = draw(single, TvxGlyphMode::ByIndex);
  } else {
    error = draw(single, TvxGlyphMode::ByCode);
    if (error == kFontProcessorNoGlyph) {
      // Symbol fonts map their codes into the private range U+F000..U+F0FF.
      error = draw(std::u16string(1, static_cast<char16_t>(code + 0xF000)), TvxGlyphMode::ByCode);
    }
  }
  if (error || cached) return error;
  if (scale != 1) glyph.Transform(gfx::Matrix::Scaling(scale, scale));
  if (cache) cache->Add(key, kFontProcessorOk, glyph);
  return kFontProcessorOk;
}

bool TvxGlyphPathCache::Key::operator==(const Key& o) const {
  // Bit patterns, so that a key always finds itself (and 0 and -0 stay apart).
  return processor == o.processor && glyph == o.glyph && size == o.size &&
         std::bit_cast<uint64_t>(kerning) == std::bit_cast<uint64_t>(o.kerning) &&
         std::bit_cast<uint64_t>(fontSize) == std::bit_cast<uint64_t>(o.fontSize);
}

size_t TvxGlyphPathCache::KeyHash::operator()(const Key& k) const {
  uint64_t h = reinterpret_cast<uintptr_t>(k.processor);
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
  mix(k.glyph);
  mix(static_cast<uint32_t>(k.size));
  mix(std::bit_cast<uint64_t>(k.kerning));
  mix(std::bit_cast<uint64_t>(k.fontSize));
  return static_cast<size_t>(h);
}

const TvxGlyphPathCache::Entry* TvxGlyphPathCache::Find(const Key& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void TvxGlyphPathCache::Add(const Key& key, uint8_t error, const gfx::Path& path) {
  const size_t points = error ? 0 : path.PointCount();
  if (points_ + points > limits::kRecordedGlyphPoints) Clear();
  Entry& entry = entries_[key];
  entry.error = error;
  if (!error) entry.path = path;
  points_ += points + 4;  // a few points' worth for the entry itself
}

void TvxGlyphPathCache::Clear() {
  entries_.clear();
  points_ = 0;
}

}  // namespace vx
