#pragma once

#include <array>
#include <cstdint>

namespace vx {

// The PDF character classes: 1 white space, 2 delimiter, 0 regular.
enum TvxPDCharClass : int32_t { ccRegular = 0, ccWhiteSpace = 1, ccDelimiter = 2 };

inline constexpr std::array<int32_t, 256> kPDCharClasses = [] {
  std::array<int32_t, 256> t{};
  for (int c : {0, 9, 10, 12, 13, 32}) t[c] = ccWhiteSpace;
  for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
    t[static_cast<uint8_t>(c)] = ccDelimiter;
  return t;
}();

// `c` is a byte value 0..255.
inline bool IsPDWhiteSpaceByte(int c) {
  return kPDCharClasses[c] == ccWhiteSpace;
}
inline bool IsPDRegularByte(int c) {
  return kPDCharClasses[c] == ccRegular;
}

}  // namespace vx
