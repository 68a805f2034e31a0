#pragma once

// Which glyph of an embedded font program draws a shown code: the rules that tie a font's
// kind, encoding and flags to the program's character maps and glyph names.
#include <cstdint>
#include <string_view>

namespace vx {

class TvxFontProcessor;
class TvxPDFont;

// The character map an embedded font's processor searches by code: Apple Roman or Unicode as
// the font's encoding suggests, or any map.
uint32_t CharMapFor(const TvxPDFont& font);

// The glyph for `code` (as the font decodes it) and `glyphName` (the encoding's name for it,
// empty where none):
// - Type 1 kinds: by name; a code the encoding leaves unnamed through the program's own
//   encoding, so a code that encoding leaves out draws nothing.
// - CID fonts: the code is the glyph index (a CID-keyed CFF program maps CIDs through its
//   charset as it loads them).
// - TrueType: a named glyph through the name's Unicode value in the Unicode map, else the
//   name in the program's own glyph names; then the code through the map CharMapFor chooses
//   (and U+F000 + code, the symbol range), then through any map; a symbolic font tries the
//   code before the name. A code none of these finds draws glyph 0, the missing-glyph shape.
// - Other kinds: by code, then U+F000 + code.
// Returns the processor's error code (kFontProcessorNoGlyph when nothing is found).
uint8_t ChooseGlyph(TvxFontProcessor& processor, const TvxPDFont& font, uint16_t code,
                    std::string_view glyphName, uint32_t& glyph);

// The Unicode value a glyph name stands for: the Adobe Glyph List, else a "uniXXXX" or
// "uXXXX" name; 0 for none.
uint32_t GlyphNameUnicode(std::string_view glyphName);

}  // namespace vx
