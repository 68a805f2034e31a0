/*
 * Checks the string, integer, float, hex, code page and hashing helpers, using table cases and
 * reference fixtures read from the base test-data folder. HexToWideString, HexDecodeString and
 * HexToString switch from the code page to UTF-16BE when the text starts with FEFF. The code page
 * must round-trip all 256 bytes. The locale test installs a comma decimal separator in the C++
 * global locale, and in the C locale when one is installed, then restores both.
 */
#include "engine/base/utils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <locale>
#include <sstream>

#include "engine/base/code_page.h"
#include "engine/base/platform_stream.h"
#include "engine/base/stream.h"
#include "engine/base/units.h"

namespace vx {
namespace {

std::string DataPath(const std::string& name) {
  return std::string(RASTRIX_TEST_DATA_DIR) + "/base/" + name;
}

// Turns hex pairs into bytes and drops an odd last digit, so "0a1b" gives 0x0A, 0x1B.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(Utils, WhiteSpace) {
  // Exactly NUL, tab, LF, FF, CR and space count as whitespace. Out-of-range values, backspace, VT
  // and 0xA0 do not.
  for (int c : {0, 9, 10, 12, 13, 32}) EXPECT_TRUE(IsWhiteSpace(c)) << c;
  for (int c : {-1, 256, 8, 11, int{'a'}, int{'%'}, 0xA0}) EXPECT_FALSE(IsWhiteSpace(c)) << c;
}

TEST(Utils, ComparisonIgnoringCaseFoldsAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Liberation Sans", "liberation SANS", true},
      {"", "", true},
      {"Arial", "Arial ", false},
      {"Arial", "Arian", false},
      {"[@", "{`", false},              // the neighbours of the letters are not letters
      {"\xC3\x89", "\xC3\xA9", false},  // É and é in UTF-8
      {"\xC9", "\xE9", false},          // É and é in Latin-1
  };
  // Each pair is compared both ways, so the result must not depend on argument order.
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  // The result is the offset of the first match, 0 for an empty needle, and npos when there is no
  // match.
  EXPECT_EQ(FindIgnoringCase("ArialBOLDItalic", "bold"), 5u);
  EXPECT_EQ(FindIgnoringCase("Arial-Bold", "Italic"), std::string_view::npos);
  EXPECT_EQ(FindIgnoringCase("Arial", ""), 0u);
  EXPECT_EQ(FindIgnoringCase("", "a"), std::string_view::npos);
}

// Both $ and 0x mark hex, and a sign may come before $. Leading blanks are skipped but trailing
// ones are not. Hex wraps into 32 bits, so $FFFFFFFF is -1, while a decimal value past INT32_MAX
// fails.
TEST(Utils, IntegerConversions) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"12", true, 12},
      {"-12", true, -12},
      {"+7", true, 7},
      {"$1F", true, 31},
      {"-$10", true, -16},
      {"0x10", true, 16},
      {"  5", true, 5},
      {"5 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"1.5", false, 0},
      {"abc", false, 0},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"$FFFFFFFF", true, -1},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // v starts at 123, so each failure must visibly set it to 0. SafeStrToInt gives 0 on the same
    // inputs.
    int32_t v = 123;
    EXPECT_EQ(TryParseInt(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(SafeStrToInt(c.text), c.value) << c.text;
  }
  EXPECT_EQ(SafeIntToStr(-42), "-42");
}

// A C++ global locale whose decimal separator is ",".
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(Utils, FloatToPDFStrIgnoresTheProcessLocale) {
  // Installs the comma facet as the C++ global locale and keeps the previous locale for restoring.
  const std::locale savedCxx =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // Any installed C locale with "," as decimal separator as well.
  const char* chosen = nullptr;
  // Tries the names in turn. None may be installed, in which case only the C++ locale is set.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_ALL, name)) {
      chosen = name;
      break;
    }
  }
  if (chosen) {
    EXPECT_EQ(*std::localeconv()->decimal_point, ',');
  }
  EXPECT_EQ(FloatToPDFStr(1.5), "1.5");
  EXPECT_EQ(FloatToPDFStr(-0.25), "-0.25");
  // One third is written with fifteen digits after the point and no exponent, and 12345678.5 keeps
  // its fraction.
  EXPECT_EQ(FloatToPDFStr(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(FloatToPDFStr(12345678.5), "12345678.5");
  // Both locales are left as they were.
  if (chosen) {
    EXPECT_EQ(*std::localeconv()->decimal_point, ',');
  }
  EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
  // Both locales are restored before the skip, since GTEST_SKIP ends the test.
  std::setlocale(LC_ALL, "C");
  std::locale::global(savedCxx);
  if (!chosen)
    GTEST_SKIP() << "checked under the C++ locale only: no C locale with a decimal comma";
}

// from is 1-based, so {"abc", 3} gives "c". Leading CR, LF, tabs and blanks are skipped. The token
// then runs to the next CR or LF, or to the end.
TEST(Utils, ReadToken) {
  struct Case {
    const char* text;
    int from;
    const char* token;
  } cases[] = {
      {"startxref\r\n1234\r\n%%EOF", 10, "1234"},
      {"\n  12 34\n", 1, "12 34"},  // a blank does not end the token
      {"abc", 1, "abc"},            // runs to the end when nothing follows
      {"x\r\n5", 2, "5"},
      {"abc", 3, "c"},
      {"abc", 9, ""},
      {"\r\n\t ", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadToken(c.text, c.from), c.token) << c.text;
}

TEST(Utils, HexConversions) {
  uint8_t v = 7;
  EXPECT_FALSE(HexToByte("1FF", v));
  EXPECT_EQ(v, 0xFF);
  EXPECT_FALSE(HexToByte("", v));
  EXPECT_EQ(v, 0);
  v = 7;
  EXPECT_TRUE(HexToByte("1G", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(IsHexText(""));
  EXPECT_FALSE(IsHexText("ab z"));

  struct Case {
    const char* hex;
    const char* bytes;  // as hex pairs
  } cases[] = {{"A B C D", "abcd"}, {"ABC", "ab"}, {"", ""}, {"a", ""}, {"0a1b", "0a1b"}};
  for (const Case& c : cases) EXPECT_EQ(HexToBytes(c.hex), FromHex(c.bytes)) << c.hex;

  const uint8_t data[] = {0x0F, 0xA0};
  EXPECT_EQ(BytesToHex(data, 2), "0FA0");
  EXPECT_EQ(StringToHex(std::string("\x01\xff", 2)), "01FF");

  EXPECT_EQ(HexDecodeString("48656C6C6F"), "Hello");
  // An odd last digit is padded with 0, so "414" gives 0x41 0x40. A FEFF prefix selects UTF-16BE,
  // so 0048 0069 gives "Hi".
  EXPECT_EQ(HexDecodeString("414"), "\x41\x40");
  EXPECT_EQ(HexDecodeString("FEFF00480069"), "Hi");
  // After FEFF, the UTF-16 text is mapped into the code page, so U+20AC becomes the byte 0x80.
  EXPECT_EQ(HexToString("48 69"), "Hi");
  EXPECT_EQ(HexToString("feff20AC0041"),
            "\x80"
            "A");  // the euro sign in the code page
}

TEST(Utils, HexToWideStringEdgeCases) {
  // A second FEFF inside the text is dropped, and decoding stops at the first NUL unit. Without
  // the FEFF prefix, bytes go through the code page, where 0x80 maps to U+20AC.
  struct Case {
    const char* hex;
    std::u16string wide;
  } cases[] = {
      {"FEFF00480069", u"Hi"},   {"feff0048feff0069", u"Hi"},  {"FEFF0041002E0042", u"A.B"},
      {"FEFF0041.0042", u"A.B"}, {"FEFF00410000004200", u"A"},  // ends before the first NUL unit
      {"FEFF004", u"\x0004"},  // a short last group: "00" high byte, "4" low byte
      {"4869", u"Hi"},         // not FEFF: through the code page
      {"80", u"\u20AC"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToWideString(c.hex), c.wide) << c.hex;
}

TEST(Utils, HexToWideStringMatchesUtf16Codec) {
  std::ifstream in(DataPath("hex_wide.txt"));
  ASSERT_TRUE(in) << "missing fixture";
  std::string line;
  int checked = 0;
  // Each fixture line holds a hex text followed by the expected UTF-16 code units in decimal.
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string hex;
    fields >> hex;
    std::u16string want;
    for (unsigned unit; fields >> unit;) want.push_back(static_cast<char16_t>(unit));
    // The whole text is decoded, however long.
    EXPECT_EQ(HexToWideString(hex), want) << hex.substr(0, 40);
    ++checked;
  }
  EXPECT_GE(checked, 6);
}

TEST(Utils, CodePageMatchesCp1252Codec) {
  std::ifstream in(DataPath("cp1252.txt"));
  ASSERT_TRUE(in) << "missing fixture";
  int byte;
  std::string point;
  int checked = 0;
  // Each line pairs a byte with its code point in decimal, or with - where the codec defines none.
  while (in >> byte >> point) {
    const auto b = static_cast<uint8_t>(byte);
    // Bytes the codec leaves undefined widen to the control of the same value.
    const char16_t want = point == "-" ? char16_t{b} : static_cast<char16_t>(std::stoi(point));
    EXPECT_EQ(CodePageToWideChar(b), want) << byte;
    // The reverse mapping must return the same byte, so all 256 bytes round-trip.
    EXPECT_EQ(static_cast<uint8_t>(WideCharToCodePage(want)), b) << byte;
    ++checked;
  }
  EXPECT_EQ(checked, 256);
  // Characters outside the code page become '?'.
  EXPECT_EQ(WideCharToCodePage(u'\u3042'), '?');
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  EXPECT_EQ(WideToCodePage(CodePageToWide(all)), all);
}

TEST(Utils, MurmurHash2MatchesReference) {
  std::ifstream in(DataPath("murmur2.txt"));
  ASSERT_TRUE(in) << "missing fixture";
  uint32_t seed, want;
  std::string hex;
  int checked = 0;
  // Each line holds a seed, the expected hash and the data in hex, with - for empty data.
  while (in >> seed >> want >> hex) {
    TMemoryStream stream(hex == "-" ? Bytes{} : FromHex(hex));
    // Starting mid-stream shows that the whole stream is hashed from its start and that the
    // position is restored afterwards.
    stream.SetPosition(stream.GetSize() / 2);
    const int64_t before = stream.GetPosition();
    EXPECT_EQ(MurmurHash2Stream(stream, seed), want) << hex;
    EXPECT_EQ(stream.GetPosition(), before);
    ++checked;
  }
  EXPECT_GE(checked, 13);
  // An empty stream with seed 0 hashes to 0.
  EXPECT_EQ(MurmurHash2Stream(TMemoryStream(), 0), 0u);
}

TEST(Utils, FreeAndNilEmptiesFirst) {
  struct Probe {
    std::unique_ptr<Probe>* holder = nullptr;
    ~Probe() {
      // The destructor records whether its owning pointer was already empty when it ran.
      if (holder) *seen = !*holder;
    }
    bool* seen = nullptr;
  };
  bool seen = false;
  auto p = std::make_unique<Probe>();
  p->holder = &p;
  p->seen = &seen;
  // FreeAndNil must empty the pointer before destroying the object, which the Probe sees through
  // holder.
  FreeAndNil(p);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(p);
}

}  // namespace
}  // namespace vx
