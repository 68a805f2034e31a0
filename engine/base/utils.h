#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Decimal text of an integer.
std::string SafeIntToStr(int64_t value);

// A number as PDF writes it: up to 15 significant digits, "." as decimal separator whatever
// the process locale, and never an exponent (PDF has none).
std::string FloatToPDFStr(long double value);

// Pairs of hexadecimal digits to bytes; white space and other characters are skipped and a
// lone last digit counts as if followed by 0.
std::string HexDecodeString(std::string_view hex);

}  // namespace vx
