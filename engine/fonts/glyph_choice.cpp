/*
 * Picks the glyph of an embedded font program that draws one shown code, asking a TvxFontProcessor
 * in a fixed order that depends on the font's kind. ChooseGlyph dispatches as follows: Type 1
 * kinds go by name, CID fonts by index, TrueType through TrueTypeGlyph's chain of name, code and
 * raw-byte searches, and other kinds by code. GlyphNameUnicode turns glyph names into Unicode
 * through the Adobe Glyph List or a uniXXXX/uXXXX spelling, and CharMapFor picks the character map
 * a code is searched in. Every by-code step stops on any result other than kFontProcessorNoGlyph.
 * A by-name step stops only on success.
 */
#include "engine/fonts/glyph_choice.h"

#include <string>

#include "engine/fonts/font.h"
#include "engine/fonts/font_processor.h"
#include "engine/fonts/font_tables.h"

namespace vx {

namespace {

bool IsType1Kind(TvxFontKind kind) {
  return kind == fkType1 || kind == fkType1C || kind == fkType1OpenType;
}

bool IsTrueTypeKind(TvxFontKind kind) {
  return kind == fkTrueType || kind == fkTrueTypeOpenType;
}

std::u16string Widen(std::string_view name) {
  std::u16string wide;
  // The cast through uint8_t keeps bytes at 0x80 and above from sign-extending, so each byte
  // becomes one char16_t of the same value, without UTF-8 decoding.
  for (char c : name) wide.push_back(static_cast<uint8_t>(c));
  return wide;
}

// "uniXXXX" (exactly four hex digits) or "uXXXX" to "uXXXXXX": the value, else 0.
uint32_t HexNameValue(std::string_view name) {
  std::string_view digits;
  // For example, "uni20AC" gives the digits "20AC", which is 0x20AC, and "u1F600" gives "1F600",
  // which is 0x1F600. A 7-byte name starting "uni" never reaches the "u" branch.
  if (name.size() == 7 && name.substr(0, 3) == "uni") {
    digits = name.substr(3);
  } else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
    digits = name.substr(1);
  } else {
    return 0;
  }
  uint32_t value = 0;
  for (char c : digits) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return 0;  // the glyph-list convention spells the digits in upper case
    value = value * 16 + static_cast<uint32_t>(d);
  }
  // Six digits can reach 0xFFFFFF, so a value above 0x10FFFF, the Unicode maximum, counts as none.
  return value <= 0x10FFFF ? value : 0;
}

// The byte a simple font's encoding names `glyphName` at; -1 when none does. A TrueType
// font with /Differences decodes to the name's Unicode value, while its program's maps may
// hold the byte itself.
int ByteNamed(const TvxPDFont& font, std::string_view glyphName) {
  const auto* simple = dynamic_cast<const TvxPD8bitFont*>(&font);
  if (!simple || glyphName.empty()) return -1;
  const TvxEncodingArray& encoding = simple->GetEncoding();
  // When several bytes carry the same name, the lowest byte wins.
  for (size_t b = 0; b < encoding.size(); ++b)
    if (encoding[b] == glyphName) return static_cast<int>(b);
  return -1;
}

// The code through `charMap`, then in the symbol range (U+F000 + code).
uint8_t ByCode(TvxFontProcessor& processor, uint16_t code, uint32_t charMap, uint32_t& glyph) {
  const uint8_t error =
      processor.FindGlyph(std::u16string(1, code), TvxGlyphMode::ByCode, charMap, glyph);
  // A real error stops the search here. Only "no glyph" moves on, so for example code 0x41 tries
  // U+0041 and then U+F041.
  if (error != kFontProcessorNoGlyph) return error;
  return processor.FindGlyph(std::u16string(1, static_cast<char16_t>(0xF000 + code)),
                             TvxGlyphMode::ByCode, charMap, glyph);
}

uint8_t TrueTypeGlyph(TvxFontProcessor& processor, const TvxPDFont& font, uint16_t code,
                      std::string_view glyphName, uint32_t& glyph) {
  // The name's Unicode value is tried in the Unicode map first, then the raw name among the
  // program's glyph names. A value above U+FFFF skips the first try because one char16_t cannot
  // hold it.
  auto byName = [&] {
    if (glyphName.empty()) return kFontProcessorNoGlyph;
    const uint32_t unicode = GlyphNameUnicode(glyphName);
    if (unicode != 0 && unicode <= 0xFFFF &&
        processor.FindGlyph(std::u16string(1, static_cast<char16_t>(unicode)), TvxGlyphMode::ByCode,
                            kCharMapUnicode, glyph) == kFontProcessorOk)
      return kFontProcessorOk;
    return processor.FindGlyph(Widen(glyphName), TvxGlyphMode::ByName, kCharMapAny, glyph);
  };
  const bool symbolic = font.IsSymbolic();
  // A non-symbolic font tries the name before the code. Any failure by name, whether an error or
  // not, falls through to the code.
  if (!symbolic && byName() == kFontProcessorOk) return kFontProcessorOk;
  uint8_t error = ByCode(processor, code, processor.CharMapEncoding(), glyph);
  if (error != kFontProcessorNoGlyph) return error;
  if (symbolic && byName() == kFontProcessorOk) return kFontProcessorOk;
  const int byte = ByteNamed(font, glyphName);
  // When the encoding names glyphName at some byte, that byte replaces the decoded code for the
  // any-map search, since the program's maps may hold the byte rather than the name's Unicode
  // value.
  const uint16_t raw = byte >= 0 ? static_cast<uint16_t>(byte) : code;
  error = ByCode(processor, raw, kCharMapAny, glyph);
  if (error != kFontProcessorNoGlyph) return error;
  // As the last resort, glyph index 0 is requested, so a TrueType code that nothing else finds
  // still draws the missing-glyph shape.
  return processor.FindGlyph(std::u16string(1, u'\0'), TvxGlyphMode::ByIndex, kCharMapAny, glyph);
}

}  // namespace

uint32_t CharMapFor(const TvxPDFont& font) {
  const std::string& encoding = font.GetEncodingName();
  const TvxFontKind kind = font.GetFontKind();
  // Only plain fkTrueType gets the encoding-driven choice, and a symbolic one searches any map.
  // For example, a non-symbolic font with CustomEncoding over a WinAnsiEncoding base uses the
  // Unicode map, while any other base uses Apple Roman.
  if (kind == fkTrueType) {
    if (font.IsSymbolic()) return kCharMapAny;
    if (encoding == "WinAnsiEncoding") return kCharMapUnicode;
    if (encoding == "CustomEncoding")
      return font.GetBaseEncodingName() == "WinAnsiEncoding" ? kCharMapUnicode : kCharMapAppleRoman;
    return kCharMapAppleRoman;
  }
  // Every other kind, including TrueType OpenType, gets Apple Roman only for MacRomanEncoding, and
  // any map otherwise.
  return encoding == "MacRomanEncoding" ? kCharMapAppleRoman : kCharMapAny;
}

uint32_t GlyphNameUnicode(std::string_view glyphName) {
  // The Adobe Glyph List wins, so a listed name never reaches HexNameValue.
  if (const uint32_t u = LookupGlyphUnicode(glyphName, false)) return u;
  return HexNameValue(glyphName);
}

uint8_t ChooseGlyph(TvxFontProcessor& processor, const TvxPDFont& font, uint16_t code,
                    std::string_view glyphName, uint32_t& glyph) {
  // glyph starts at 0 before any search runs.
  glyph = 0;
  const TvxFontKind kind = font.GetFontKind();
  if (IsType1Kind(kind)) {
    // A Type 1 kind uses the name whenever there is one. Only an unnamed code goes through the
    // program's own encoding.
    if (!glyphName.empty())
      return processor.FindGlyph(Widen(glyphName), TvxGlyphMode::ByName, kCharMapAny, glyph);
    return processor.FindGlyph(std::u16string(1, code), TvxGlyphMode::ByCode, kCharMapFontEncoding,
                               glyph);
  }
  // Kinds are checked in this order, so a font that is both a Type 1 kind and a CID font takes the
  // Type 1 path.
  if (font.IsCIDFont())
    return processor.FindGlyph(std::u16string(1, code), TvxGlyphMode::ByIndex, kCharMapAny, glyph);
  if (IsTrueTypeKind(kind)) return TrueTypeGlyph(processor, font, code, glyphName, glyph);
  return ByCode(processor, code, processor.CharMapEncoding(), glyph);
}

}  // namespace vx
