#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/path.h"

namespace vx::gfx {

enum FontStyle : uint8_t {
  kFontRegular = 0,
  kFontBold = 1,
  kFontItalic = 2,
  kFontBoldItalic = 3,
};

// The family names of the installed fonts (one name per family, as fontconfig lists them),
// sorted and without repeats.
std::vector<std::string> InstalledFontFamilies();

// How many font files this process has opened so far. Each installed file is opened once and
// shared by every family, style, page, document and thread that draws from it.
size_t FontFilesOpened();

struct FontFace;

// A font family asked for by name. A name that is not installed (for example "Arial Unicode MS")
// still resolves, through fontconfig's substitutions (Arial to Liberation Sans, Helvetica to
// Nimbus Sans, anything else to the default sans-serif face), so text is always drawable; the
// family reports itself as not installed. Outlines come from FreeType.
class FontFamily {
 public:
  explicit FontFamily(std::string name);
  ~FontFamily();
  FontFamily(const FontFamily&);
  FontFamily& operator=(const FontFamily&);

  const std::string& Name() const { return name_; }
  // The family of the face that draws the regular style.
  std::string ResolvedName() const;
  // A family of exactly this name (ignoring case) is installed.
  bool IsInstalled() const { return installed_; }
  // Whether the style can be drawn from this installed family (bold and italic are synthesised
  // where the family lacks them); false for a family that is not installed.
  bool IsStyleAvailable(FontStyle style) const { return installed_ && style <= kFontBoldItalic; }
  // Design units per em and the cell ascent and descent in design units, for a style.
  uint16_t GetEmHeight(FontStyle style) const;
  uint16_t GetCellAscent(FontStyle style) const;
  uint16_t GetCellDescent(FontStyle style) const;

  // The face used for a style (loaded on first use); null when no font at all is available.
  const FontFace* Face(FontStyle style) const;
  // The face that draws `ch` in a style: Face(style), except that a family standing in for one
  // that is not installed takes a character its face lacks from an installed face that has it
  // (a few such faces are kept). Null only where Face is.
  const FontFace* FaceFor(char32_t ch, FontStyle style) const;

 private:
  static constexpr size_t kMaxCoveringFaces = 8;
  std::string name_;
  bool installed_ = false;
  mutable std::shared_ptr<const FontFace> faces_[4];
  mutable std::vector<std::shared_ptr<const FontFace>> covering_[4];
};

// Adds the outlines of `text` to the path as closed figures, laid out on one line with the
// generic typographic format: the text's top-left corner at `origin`, the baseline one cell
// ascent (scaled to `emSize` world units) below it, glyphs advancing by their design widths with
// no padding, hinting or kerning. Each character comes from FaceFor; one that no face has
// draws the missing-glyph shape.
void AddString(Path& path, std::u32string_view text, const FontFamily& family, FontStyle style,
               float emSize, PointF origin);

}  // namespace vx::gfx
