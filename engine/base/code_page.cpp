/*
 * Converts between Windows-1252 bytes and UTF-16 code units one for one. Only bytes 0x80 to 0x9F
 * go through kHighControls; every other byte keeps its value. Narrowing finds a code unit's byte
 * by a linear search of that table.
 */
#include "engine/base/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vx {

namespace {

// 0x80..0x9F, the only range where Windows-1252 differs from Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t CodePageToWideChar(uint8_t byte) {
  // For example, 0x80 widens to 0x20AC, while 0xE9 stays 0x00E9.
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte};
}

char WideCharToCodePage(char16_t unit) {
  // These ranges map to the same value in both directions; only units outside them need the table.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  const auto it = std::find(kHighControls.begin(), kHighControls.end(), unit);
  if (it == kHighControls.end()) return '?';
  // The table position is the byte's distance from 0x80, so 0x20AC narrows back to 0x80.
  return static_cast<char>(0x80 + (it - kHighControls.begin()));
}

std::u16string CodePageToWide(std::string_view text) {
  // The output has exactly one code unit per input byte, and the same holds in reverse below.
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    out[i] = CodePageToWideChar(static_cast<uint8_t>(text[i]));
  return out;
}

std::string WideToCodePage(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = WideCharToCodePage(text[i]);
  return out;
}

}  // namespace vx
