#pragma once

// The static tables simple fonts rest on: the named 256-entry encodings, the metrics of the
// standard 14 fonts, the glyph-name lists, the Unicode-to-Symbol table and the map from
// common font names to the standard 14 names. The data are generated (font_data.cpp).
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/model/rect.h"

namespace vx {

// A named encoding: 256 glyph names indexed by code, empty where no glyph is named.
using TvxEncodingTable = std::array<std::string_view, 256>;

enum class TvxEncodingId : uint8_t { Standard, WinAnsi, MacRoman, MacExpert, Symbol, ZapfDingbats };

const TvxEncodingTable& GetEncodingTable(TvxEncodingId id);

// The encoding names a font records.
inline constexpr std::string_view kStandardEncodingName = "StandardEncoding";
inline constexpr std::string_view kMacRomanEncodingName = "MacRomanEncoding";
inline constexpr std::string_view kWinAnsiEncodingName = "WinAnsiEncoding";
inline constexpr std::string_view kMacExpertEncodingName = "MacExpertEncoding";
inline constexpr std::string_view kCustomEncodingName = "CustomEncoding";

// The standard 14 font names, in this order.
inline constexpr std::array<std::string_view, 14> kStandard14Names = {
    "Courier",     "Courier-Bold",   "Courier-BoldOblique",   "Courier-Oblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Symbol",      "Times-Bold",     "Times-BoldItalic",      "Times-Italic",
    "Times-Roman", "ZapfDingbats"};

// Index of `name` among the standard 14 names (exact, case-sensitive), or -1.
int Standard14Index(std::string_view name);

// One pair of the standard-font map: a common font name and its standard 14 name.
struct TvxStdFontMapEntry {
  std::string_view name;
  std::string_view standardName;
};
// The 49 pairs, in table order.
const std::array<TvxStdFontMapEntry, 49>& GetStdFontMap();

// The Unicode value of a glyph name from the Adobe Glyph List, or from the ZapfDingbats list;
// 0 when the list has none.
uint32_t LookupGlyphUnicode(std::string_view glyphName, bool useZapfDingbatsList);

// The Symbol font's code for a Unicode value; 0 when the Symbol font has none.
uint16_t UnicodeToSymbolCode(uint16_t value);

// The metrics of one standard 14 font. Values are in glyph units (thousandths of an em).
class TvxBuiltInFont {
 public:
  // The metrics of `name`, one of the standard 14 names (exact, case-sensitive); else nullptr.
  static std::unique_ptr<TvxBuiltInFont> CreateBuiltInFont(std::string_view name);

  // The advance of `glyphName`; -1 when the name is empty or the font has no such glyph.
  double GetGlyphWidth(std::string_view glyphName) const;

  std::string_view GetName() const;
  double GetAscent() const;
  double GetDescent() const;
  TvxPDRect GetFontBox() const;
  std::string_view GetEncodingName() const;
  const TvxEncodingTable& GetEncoding() const;

 private:
  explicit TvxBuiltInFont(int index) : index_(index) {}
  int index_;  // among the standard 14 names
};

}  // namespace vx
