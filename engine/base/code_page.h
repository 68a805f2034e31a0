#pragma once

#include <string>
#include <string_view>

namespace vx {

// The system code page of the engine's 8-bit text: Windows-1252. Every byte maps to one
// UTF-16 code unit (the five bytes Windows-1252 leaves undefined map to the C1 controls of
// the same value), so widening and narrowing back is lossless for any 8-bit text.

char16_t CodePageToWideChar(uint8_t byte);
// The byte for a code unit, or '?' when the code page has none.
char WideCharToCodePage(char16_t unit);

std::u16string CodePageToWide(std::string_view text);
std::string WideToCodePage(std::u16string_view text);

}  // namespace vx
