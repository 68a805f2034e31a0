#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/fonts/font_processor.h"
#include "platform/graphics/path.h"

namespace vx {

class TvxPDFont;

// The callback of TvxFontProcessor::DrawGlyph for a device: `data` is the gfx::Path that
// receives the outline. Each move-to starts a figure, conics are raised to cubics, figures are
// closed. Overlapping contours of one glyph must not cancel out, so the path fills by the
// nonzero rule unless the outline asks for even-odd.
void AddGlyphOutline(void* data, const TvxPointsList& points, bool evenOdd, double advanceX,
                     double advanceY, bool reverseFill);

// Makes `glyph` the outline of one shown code, drawn from the font's embedded program, in
// text space units of an em of `fontSize` (y pointing down, origin at the glyph origin), the
// glyph chosen by ChooseGlyph (engine/fonts/glyph_choice.h). Outlines are asked for at
// 50 pixels or more and scaled; a negative size draws the glyph turned by half a turn, as the
// text matrix asks. Returns the processor's error code.
class TvxGlyphPathCache;
uint8_t DrawFontGlyph(TvxFontProcessor& processor, const TvxPDFont& font, uint16_t code,
                      std::string_view glyphName, double fontSize, gfx::Path& glyph,
                      TvxGlyphPathCache* cache = nullptr);

// Glyphs DrawFontGlyph built before, as it built them: a text page shows a few hundred
// distinct glyphs thousands of times, and copying a finished outline costs far less than
// loading, placing, converting and scaling it again. The one place outlines are kept (the
// processor loads each glyph it is asked for): each as loaded at its em size, found by
// processor, glyph, em size and kerning offset (everything the outline depends on once the
// glyph is known), with its copies scaled to each font size it was drawn at. Glyphs without an
// outline are kept with their error. Bounded: dropped whole past some 16 MB of points.
class TvxGlyphPathCache {
 public:
  struct Key {
    const TvxFontProcessor* processor;
    uint32_t glyph;
    int size;
    double kerning;
    bool operator==(const Key& o) const;
  };
  struct Entry {
    uint8_t error = 0;
    gfx::Path path;                                      // at the em size
    std::vector<std::pair<uint64_t, gfx::Path>> scaled;  // by the font size's bits
  };
  Entry* Find(const Key& key);
  // Keeps `path`, the outline at the em size (or the error), for `key`.
  Entry& Add(const Key& key, uint8_t error, const gfx::Path& path);
  // Sets `out` to the entry's outline at `fontSize`: its path scaled by `scale`, kept.
  void Scaled(Entry& entry, double fontSize, double scale, gfx::Path& out);
  void Clear();
  // Outlines kept (each at its em size, however many font sizes it was scaled to).
  size_t Size() const { return entries_.size(); }

 private:
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, Entry, KeyHash> entries_;
  size_t points_ = 0;
};

}  // namespace vx
