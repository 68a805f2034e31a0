/*
 * Checks DecodeUnicodeTextString and WideToUtf8. DecodeUnicodeTextString returns no value for text
 * without a byte-order mark. It decodes UTF-16BE after FE FF and UTF-8 after EF BB BF, replacing
 * malformed sequences with U+FFFD. WideToUtf8 encodes UTF-16 as UTF-8 and turns unpaired
 * surrogates into U+FFFD.
 */
#include "engine/base/unicode_text.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(UnicodeText, MarkedStringsAreDecoded) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::optional<std::u16string> wide;
  };
  // A lone FE is too short to be a mark, while FE FF alone gives an empty string. Each truncated
  // UTF-8 sequence yields one U+FFFD before the next character, and a surrogate pair becomes a
  // single code point.
  const Case cases[] = {
      {"plain", std::nullopt},
      {"\xFE", std::nullopt},
      {"\xFE\xFF", u""},
      {"\xFE\xFF\x00\x41\x00\x00\x00\x42\x00"s, u"AB"},  // NUL left out, odd byte ignored
      {"\xFE\xFF\xD8\x34\xDD\x1E"s, u"\U0001D11E"},
      {"\xEF\xBB\xBF"
       "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E",
       u"Caf\u00e9 \u20ac \U0001D11E"},
      {"\xEF\xBB\xBF"
       "a\x80"
       "b\xC3"
       "c\xE2\x82",
       u"a\uFFFDb\uFFFDc\uFFFD"},
      {"\xEF\xBB\xBF\xC0\xAF\xED\xA0\x80", u"\uFFFD\uFFFD"},  // overlong; encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUnicodeTextString(c.bytes), c.wide) << c.bytes;
}

TEST(UnicodeText, WideToUtf8) {
  EXPECT_EQ(WideToUtf8(u"A\u00e9\u20ac\U0001D11E"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
  // A high surrogate followed by a non-surrogate becomes EF BF BD, the UTF-8 of U+FFFD, followed
  // by x.
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vx
