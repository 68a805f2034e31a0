#pragma once

// The generated tables behind font_tables.h (font_data.cpp, made by gen/make_font_data.py).
// Name-keyed tables are sorted by byte-wise comparison of the names.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/fonts/font_tables.h"

namespace vx::fontdata {

struct TvxGlyphUnicode {
  std::string_view name;
  uint32_t unicode;
};

struct TvxBuiltInMetrics {
  std::string_view name;
  int32_t ascent;
  int32_t descent;
  int32_t box[4];  // left, bottom, right, top
  TvxEncodingId encoding;
  std::string_view encodingName;
  // The glyph names, sorted, and each one's width in the same order; fonts with the same
  // glyphs share one list of names.
  const std::string_view* glyphNames;
  const int16_t* widths;
  size_t widthCount;
};

struct TvxSymbolCode {
  uint16_t unicode;
  uint8_t code;
};

extern const TvxEncodingTable kStandardEncoding;
extern const TvxEncodingTable kWinAnsiEncoding;
extern const TvxEncodingTable kMacRomanEncoding;
extern const TvxEncodingTable kMacExpertEncoding;
extern const TvxEncodingTable kSymbolEncoding;
extern const TvxEncodingTable kZapfDingbatsEncoding;
// In the order of the standard 14 names.
extern const std::array<TvxBuiltInMetrics, 14> kBuiltInMetrics;
extern const std::array<TvxGlyphUnicode, 4281> kAdobeGlyphList;
extern const std::array<TvxGlyphUnicode, 201> kZapfDingbatsGlyphList;
extern const std::array<TvxStdFontMapEntry, 49> kStdFontMap;
// Sorted by Unicode value.
extern const std::array<TvxSymbolCode, 195> kUnicodeToSymbol;

}  // namespace vx::fontdata
