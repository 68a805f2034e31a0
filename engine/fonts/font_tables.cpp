/*
 * Answers lookups into the generated font tables: encodings by id, standard 14 names by index,
 * glyph names to Unicode, and Unicode to Symbol codes. The glyph lists, the Unicode-to-Symbol
 * table and each font's glyph names are searched by binary search, so each must stay sorted on its
 * key. TvxBuiltInFont holds only the position of its name among the standard 14 names and uses it
 * as the index into the built-in metrics. The metrics table must therefore follow the order of
 * kStandard14Names.
 */
#include "engine/fonts/font_tables.h"

#include <algorithm>

#include "engine/fonts/font_data.h"

namespace vx {

using namespace fontdata;

namespace {

// Binary search over a table sorted by the byte-wise order of its names.
template <class Entry>
const Entry* FindByName(const Entry* entries, size_t count, std::string_view name) {
  const Entry* end = entries + count;
  const Entry* it = std::lower_bound(entries, end, name,
                                     [](const Entry& e, std::string_view n) { return e.name < n; });
  // lower_bound lands on the first entry not below `name`, and only an exact match counts. A name
  // that falls between entries or past the last one gives nullptr.
  return it != end && it->name == name ? it : nullptr;
}

const TvxBuiltInMetrics& Metrics(int index) {
  // There is no range check here. The index comes from Standard14Index through CreateBuiltInFont,
  // which rejects -1, so it stays within 0..13.
  return kBuiltInMetrics[static_cast<size_t>(index)];
}

}  // namespace

const TvxEncodingTable& GetEncodingTable(TvxEncodingId id) {
  switch (id) {
    case TvxEncodingId::Standard:
      return kStandardEncoding;
    case TvxEncodingId::WinAnsi:
      return kWinAnsiEncoding;
    case TvxEncodingId::MacRoman:
      return kMacRomanEncoding;
    case TvxEncodingId::MacExpert:
      return kMacExpertEncoding;
    case TvxEncodingId::Symbol:
      return kSymbolEncoding;
    case TvxEncodingId::ZapfDingbats:
      // ZapfDingbats falls out of the switch, and so would any value outside the enumerators. Both
      // reach the ZapfDingbats table, so a table is always returned.
      break;
  }
  return kZapfDingbatsEncoding;
}

int Standard14Index(std::string_view name) {
  // This is a linear scan over the 14 names, so a duplicate name would yield the first position.
  for (size_t i = 0; i < kStandard14Names.size(); ++i)
    if (kStandard14Names[i] == name) return static_cast<int>(i);
  return -1;
}

const std::array<TvxStdFontMapEntry, 49>& GetStdFontMap() {
  return kStdFontMap;
}

uint32_t LookupGlyphUnicode(std::string_view glyphName, bool useZapfDingbatsList) {
  if (glyphName.empty()) return 0;
  const TvxGlyphUnicode* list =
      useZapfDingbatsList ? kZapfDingbatsGlyphList.data() : kAdobeGlyphList.data();
  const size_t count = useZapfDingbatsList ? kZapfDingbatsGlyphList.size() : kAdobeGlyphList.size();
  // The fallbacks below run only when the chosen list has no entry for the name.
  if (const TvxGlyphUnicode* e = FindByName<TvxGlyphUnicode>(list, count, glyphName))
    return e->unicode;
  // Two names of the ZapfDingbats font that its list lacks: the check mark and the dot.
  if (glyphName == "four") return 0x2714;
  if (glyphName == "l") return 0x25CF;
  return 0;
}

uint16_t UnicodeToSymbolCode(uint16_t value) {
  const auto it =
      std::lower_bound(kUnicodeToSymbol.begin(), kUnicodeToSymbol.end(), value,
                       [](const TvxSymbolCode& e, uint16_t v) { return e.unicode < v; });
  // The table must be sorted by unicode. A value it lacks gives 0.
  return it != kUnicodeToSymbol.end() && it->unicode == value ? it->code : 0;
}

std::unique_ptr<TvxBuiltInFont> TvxBuiltInFont::CreateBuiltInFont(std::string_view name) {
  const int index = Standard14Index(name);
  if (index < 0) return nullptr;
  // std::make_unique cannot reach the private constructor, so this uses plain new.
  return std::unique_ptr<TvxBuiltInFont>(new TvxBuiltInFont(index));
}

double TvxBuiltInFont::GetGlyphWidth(std::string_view glyphName) const {
  if (glyphName.empty()) return -1.0;
  const TvxBuiltInMetrics& m = Metrics(index_);
  const std::string_view* end = m.glyphNames + m.widthCount;
  // glyphNames is sorted and widths runs parallel to it, so the distance of the match from the
  // start indexes its width.
  const std::string_view* it = std::lower_bound(m.glyphNames, end, glyphName);
  return it != end && *it == glyphName ? static_cast<double>(m.widths[it - m.glyphNames]) : -1.0;
}

std::string_view TvxBuiltInFont::GetName() const {
  return Metrics(index_).name;
}
double TvxBuiltInFont::GetAscent() const {
  return Metrics(index_).ascent;
}
double TvxBuiltInFont::GetDescent() const {
  return Metrics(index_).descent;
}
TvxPDRect TvxBuiltInFont::GetFontBox() const {
  const int32_t* b = Metrics(index_).box;
  // The four box values are copied in the order the metrics store them.
  return {static_cast<double>(b[0]), static_cast<double>(b[1]), static_cast<double>(b[2]),
          static_cast<double>(b[3])};
}
std::string_view TvxBuiltInFont::GetEncodingName() const {
  return Metrics(index_).encodingName;
}
const TvxEncodingTable& TvxBuiltInFont::GetEncoding() const {
  return GetEncodingTable(Metrics(index_).encoding);
}

}  // namespace vx
