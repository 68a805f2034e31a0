#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "engine/devices/font_program_cache.h"
#include "engine/devices/glyph_outline.h"
#include "engine/devices/installed_fonts.h"
#include "platform/graphics/fonts.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/path.h"

namespace vx {

class TvxPDFont;
class TvxPDState;

// How a glyph is painted, from the text render mode: modes 4 to 6 paint like 0 to 2, 3 and 7
// (invisible) and any other value paint nothing.
enum class TvxGlyphPaint : uint8_t { None, Fill, FillThenStroke, Stroke };
TvxGlyphPaint GlyphPaintFor(double renderMode);
// Modes 4 to 7 also add the glyph's outline to the clip.
bool GlyphClipsFor(double renderMode);

// One character ready for the device: the outline in glyph space, the transform the device
// prepends to its world transform for it (the text matrix and the character's position, y
// negated like every coordinate the device draws), how to paint it and whether it clips.
struct TvxGlyphDraw {
  gfx::Path path;
  gfx::Matrix prepend;
  TvxGlyphPaint paint = TvxGlyphPaint::None;
  bool clips = false;
  // The em of the outline in glyph space units: the font size's magnitude.
  double em = 0;
};

// The text half of the image device: picks the outline source for each font (the embedded
// program through a font processor, kept one per program; an installed family otherwise, or
// when the program cannot be used) and builds each character's outline. One painter serves
// every page of a document, so each program is opened and each glyph built once.
class TvxTextPainter {
 public:
  // `nameMap` gives the document's font substitution list (the installed families when it
  // gives null or an empty list); it is asked only when text needs an installed font, and what
  // it gives must outlive the painter.
  using NameMapSource = std::function<const TvxFontNameMap*()>;
  // `oneDocument`: every font comes from one loaded document, so a program already opened is
  // found again by its stream's object number without reading the stream again.
  explicit TvxTextPainter(NameMapSource nameMap = {}, bool oneDocument = false)
      : nameMap_(std::move(nameMap)), oneDocument_(oneDocument) {}

  // A new page: no font is current and no glyph is kerned against the last page's. Programs,
  // their faces and built glyphs are kept for the next pages of the document (up to a bound).
  void BeginPage();
  // The state's font becomes the current one. A font size of exactly 0 is set to 8 in the
  // state for text drawn with an installed font.
  void UpdateFont(TvxPDState& state);
  // Builds the character `code` (glyph `glyphName` where the font names glyphs) shown at text
  // position (x, y); false when nothing is to be drawn or clipped.
  bool BuildChar(const TvxPDState& state, uint16_t code, double x, double y,
                 std::string_view glyphName, TvxGlyphDraw& out);

  // What the current font draws with (for tests): a processor, or an installed family.
  const TvxFontProcessor* Processor() const { return processor_; }
  const gfx::FontFamily* InstalledFamily() const { return family_ ? &*family_ : nullptr; }
  gfx::FontStyle InstalledStyle() const { return style_; }
  size_t ProcessorCount() const { return processors_.Size(); }

 private:
  void UseInstalled(const std::string& family, gfx::FontStyle style);

  NameMapSource nameMap_;
  TvxFontProgramCache<TvxFontProcessor> processors_;
  TvxGlyphPathCache glyphs_;
  bool oneDocument_ = false;
  std::unordered_map<int32_t, TvxFontProcessor*> programObjects_;  // with oneDocument_
  TvxFontProcessor* processor_ = nullptr;
  const TvxPDFont* font_ = nullptr;
  std::optional<gfx::FontFamily> family_;
  gfx::FontStyle style_ = gfx::kFontRegular;
};

}  // namespace vx
