/*
 * Converts between text bytes and UTF-16. The public decoder picks UTF-16BE or UTF-8 by the
 * leading mark and passes the rest to one of two helpers. WideToUtf8 joins surrogate pairs into
 * code points, which AppendUtf8 writes as one to four bytes.
 */
#include "engine/base/unicode_text.h"

#include <cstdint>

namespace vx {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// A zero code point is dropped. Above U+FFFF the value is split into a surrogate pair: U+1F600 is
// 0xF600 after the subtraction, then D83D and DE00.
void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp == 0) return;
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::u16string Utf16BEToWide(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  // The i + 1 bound leaves out a final odd byte; units are built high byte first.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) |
                                            static_cast<uint8_t>(bytes[i + 1]));
    if (unit != 0) out.push_back(unit);
  }
  return out;
}

std::u16string Utf8ToWide(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    // The number of continuation bytes the lead byte announces. A stray continuation byte (80 to
    // BF), or any byte from F8 up, gives -1 and one U+FFFD for that byte alone.
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    if (extra < 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    size_t j = i + 1;
    // Stops at the first byte that is not a continuation; since i moves to j, that byte is not
    // taken and starts the next sequence.
    for (; j < bytes.size() && j <= i + extra; ++j) {
      const auto b = static_cast<uint8_t>(bytes[j]);
      if ((b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Truncated, overlong (C0 80 yields 0, under the two-byte minimum 0x80), out-of-range or
    // surrogate values give a single U+FFFD for all bytes consumed.
    if (j != i + 1 + extra || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
      out.push_back(kReplacement);
    else
      AppendCodePoint(out, cp);
    i = j;
  }
  return out;
}

// One to four bytes by range: U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::optional<std::u16string> DecodeUnicodeTextString(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Utf16BEToWide(bytes.substr(2));
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8ToWide(bytes.substr(3));
  return std::nullopt;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i takes the low unit.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace vx
