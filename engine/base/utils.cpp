/*
 * General string, number and hex helpers. Comparisons fold only ASCII letters, and StrToInt32
 * parses signed decimal or "$"/"0x" hexadecimal into 32 bits. FloatToPDFStr writes numbers without
 * exponents. The hex decoders turn text into bytes or, after a leading FEFF, into UTF-16 units
 * that pass through the code-page conversions. MurmurHash2 hashes bytes, and two function-local
 * mutexes serialise shared state.
 */
#include "engine/base/utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/base/char_classes.h"
#include "engine/base/code_page.h"
#include "engine/base/platform_stream.h"

namespace vx {

namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameLetter(char a, char b) {
  return AsciiLower(a) == AsciiLower(b);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithFEFF(std::string_view s) {
  if (s.size() < 4) return false;
  const char* want = "FEFF";
  for (int i = 0; i < 4; ++i)
    if ((s[i] & ~0x20) != want[i]) return false;
  return true;
}

}  // namespace

bool StrToInt32(std::string_view s, int32_t& value) {
  value = 0;
  // Only spaces are skipped before the sign. Any other character, trailing ones included, or a
  // bare "-" or "$", fails the parse and leaves value at 0.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal takes the full 32 bits and wraps: "$FFFFFFFF" gives -1, and "-$1" negates to
    // 0xFFFFFFFF, also -1.
    const auto u = static_cast<uint32_t>(negative ? 0u - static_cast<uint32_t>(v) : v);
    value = static_cast<int32_t>(u);
    return true;
  }
  // Decimal stays within int32, one more on the negative side, so "-2147483648" parses and
  // "2147483648" fails.
  if (v > (negative ? 2147483648ull : 2147483647ull)) return false;
  value = static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  return true;
}

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

size_t FindIgnoringCase(std::string_view text, std::string_view what) {
  // An empty pattern is found at 0, since std::search returns the start.
  const auto at = std::search(text.begin(), text.end(), what.begin(), what.end(), SameLetter);
  return at == text.end() && !what.empty() ? std::string_view::npos
                                           : static_cast<size_t>(at - text.begin());
}

bool IsWhiteSpace(int code) {
  // Codes outside 0 to 255, such as the -1 end marker, are never white space.
  return code >= 0 && code <= 255 && IsPDWhiteSpaceByte(code);
}

int32_t SafeStrToInt(std::string_view s) {
  int32_t v;
  return StrToInt32(s, v) ? v : 0;
}

std::string SafeIntToStr(int64_t value) {
  return std::to_string(value);
}

std::string FloatToPDFStr(long double value) {
  const double v = static_cast<double>(value);
  if (!std::isfinite(v)) return "0";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string text(buf, r.ptr);
  const auto e = text.find('e');
  if (e == std::string::npos) return text;
  // Rewrite in fixed notation with as many decimals as the 15 significant digits need.
  const int exponent = std::atoi(text.c_str() + e + 1);
  // A negative exponent n needs 14 - n decimals to keep 15 significant digits. 1.5e-07 gets 21,
  // giving 0.000000150000000000000, which becomes 0.00000015 once the zeros are cut. Positive
  // exponents need no decimals.
  const int decimals = exponent < 0 ? std::min(14 - exponent, 340) : 0;
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  text.assign(buf, r.ptr);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // Negative zero prints as -0 and is written as 0.
  if (text == "-0" || text.empty()) text = "0";
  return text;
}

std::string ReadToken(std::string_view s, int64_t from) {
  auto skipped = [](char c) { return c == 0 || c == 9 || c == 13 || c == 10 || c == ' '; };
  auto ends = [](char c) { return c == 0 || c == 9 || c == 13 || c == 10; };
  // from counts from 1. Leading NUL, tab, CR, LF and spaces are skipped, but only NUL, tab, CR and
  // LF end the token, so it may hold spaces.
  size_t i = from < 1 ? 0 : static_cast<size_t>(from - 1);
  while (i < s.size() && skipped(s[i])) ++i;
  size_t j = i;
  while (j < s.size() && !ends(s[j])) ++j;
  return i < s.size() ? std::string(s.substr(i, j - i)) : std::string();
}

bool IsHexText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return HexDigit(c) >= 0; });
}

bool HexToByte(std::string_view s, uint8_t& value) {
  value = 0;
  if (!IsHexText(s)) return true;
  unsigned v = 0;
  // Only the low 8 bits are kept, so "1FF" gives 0xFF.
  for (char c : s) v = (v * 16 + static_cast<unsigned>(HexDigit(c))) & 0xFF;
  value = static_cast<uint8_t>(v);
  return false;
}

std::vector<uint8_t> HexToBytes(std::string_view s) {
  std::vector<uint8_t> out;
  out.reserve(s.size() / 2);
  size_t i = 0;
  // Non-hex characters before and within a pair are passed over, so "4 1-42" gives 41 42; a last
  // unpaired digit is dropped.
  for (;;) {
    while (i < s.size() && HexDigit(s[i]) < 0) ++i;
    size_t j = i + 1;
    while (j < s.size() && HexDigit(s[j]) < 0) ++j;
    if (j >= s.size()) break;
    out.push_back(static_cast<uint8_t>(HexDigit(s[i]) * 16 + HexDigit(s[j])));
    i = j + 1;
  }
  return out;
}

std::string HexToString(std::string_view s) {
  // HexToString and HexToWideString call each other only across the FEFF test, each taking the
  // branch the other did not, so neither comes back around.
  if (StartsWithFEFF(s)) return WideToCodePage(HexToWideString(s));
  const auto bytes = HexToBytes(s);
  return std::string(bytes.begin(), bytes.end());
}

std::u16string HexToWideString(std::string_view s) {
  if (!StartsWithFEFF(s)) return CodePageToWide(HexToString(s));
  std::u16string out;
  out.reserve(s.size() / 4);
  for (size_t pos = 4; pos < s.size();) {
    if (s[pos] == '.') {
      out.push_back(u'.');
      ++pos;
      continue;
    }
    // Each group of four hex digits is one UTF-16 unit, high byte first, so FEFF00410042 gives
    // "AB". A '.' at a group start is kept as a dot, and a zero unit ends the text.
    const std::string_view group = s.substr(pos, 4);
    pos += group.size();
    if (StartsWithFEFF(group)) continue;  // a repeated byte-order mark
    uint8_t high, low;
    HexToByte(group.substr(0, 2), high);
    HexToByte(group.size() > 2 ? group.substr(2) : std::string_view(), low);
    const char16_t unit = static_cast<char16_t>(high << 8 | low);
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

std::string HexDecodeString(std::string_view hex) {
  if (StartsWithFEFF(hex)) return WideToCodePage(HexToWideString(hex));
  std::string out;
  out.reserve(hex.size() / 2);
  int high = -1;
  for (char c : hex) {
    const int d = HexDigit(c);
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  // Unlike HexToBytes, a trailing odd digit becomes the high nibble of a last byte: "414" gives 41
  // 40.
  if (high >= 0) out.push_back(static_cast<char>(high * 16));
  return out;
}

std::string BytesToHex(const uint8_t* data, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(count * 2, '0');
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

std::string StringToHex(std::string_view s) {
  return BytesToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

uint32_t MurmurHash2(const uint8_t* data, size_t length, uint32_t seed) {
  constexpr uint32_t m = 0x5BD1E995;
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  size_t i = 0;
  // Four bytes at a time are read little-endian. The switch folds in the 0 to 3 bytes left, then
  // three final steps mix the bits.
  for (; length - i >= 4; i += 4) {
    uint32_t k = uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
                 uint32_t{data[i + 3]} << 24;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h = (h * m) ^ k;
  }
  switch (length - i) {
    case 3:
      h ^= uint32_t{data[i + 2]} << 16;
      [[fallthrough]];
    case 2:
      h ^= uint32_t{data[i + 1]} << 8;
      [[fallthrough]];
    case 1:
      h = (h ^ data[i]) * m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

uint32_t MurmurHash2Stream(const TMemoryStream& stream, uint32_t seed) {
  // Hashes the stored bytes in place: the position is never moved.
  const auto& bytes = stream.Bytes();
  return MurmurHash2(bytes.data(), bytes.size(), seed);
}

std::mutex& NumberFormatLock() {
  // The function-local static is created once, on first use, even when several threads call at
  // once.
  static std::mutex lock;
  return lock;
}

}  // namespace vx
