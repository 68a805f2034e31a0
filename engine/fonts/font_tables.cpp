#include "engine/fonts/font_tables.h"

namespace vx {

const TvxEncodingTable& GetEncodingTable(TvxEncodingId) {
  static const TvxEncodingTable kEmpty{};
  return kEmpty;
}
int Standard14Index(std::string_view name) {
  for (size_t i = 0; i < kStandard14Names.size(); ++i)
    if (kStandard14Names[i] == name) return static_cast<int>(i);
  return -1;
}
const std::array<TvxStdFontMapEntry, 49>& GetStdFontMap() {
  static const std::array<TvxStdFontMapEntry, 49> kMap{};
  return kMap;
}
uint32_t LookupGlyphUnicode(std::string_view, bool) {
  return 0;
}
uint16_t UnicodeToSymbolCode(uint16_t) {
  return 0;
}
std::unique_ptr<TvxBuiltInFont> TvxBuiltInFont::CreateBuiltInFont(std::string_view name) {
  return nullptr;
}
double TvxBuiltInFont::GetGlyphWidth(std::string_view) const {
  return -1.0;
}
std::string_view TvxBuiltInFont::GetName() const {
  return kStandard14Names[index_];
}
double TvxBuiltInFont::GetAscent() const {
  return 0.0;
}
double TvxBuiltInFont::GetDescent() const {
  return 0.0;
}
TvxPDRect TvxBuiltInFont::GetFontBox() const {
  return {};
}
std::string_view TvxBuiltInFont::GetEncodingName() const {
  return {};
}
const TvxEncodingTable& TvxBuiltInFont::GetEncoding() const {
  return GetEncodingTable(TvxEncodingId::Standard);
}

}  // namespace vx
