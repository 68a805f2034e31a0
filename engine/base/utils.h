#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TMemoryStream;

// Takes the object out of `p` (leaving it empty) before freeing it, so that code run by the
// destructor never sees a half-destroyed object through `p`.
template <class T>
void FreeAndNil(std::unique_ptr<T>& p) {
  std::unique_ptr<T> doomed = std::move(p);
}

// True for the PDF white-space bytes NUL, TAB, LF, FF, CR and space; false outside 0..255.
bool IsWhiteSpace(int code);

// The text without the blanks and control characters (bytes up to 32) at either end.
std::string TrimBlanks(const std::string& s);

// True when the two texts differ at most in the case of ASCII letters (names of fonts and
// families; bytes beyond ASCII must match exactly, whatever the process locale).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Where `what` first occurs in `text` in that sense; npos when it does not.
size_t FindIgnoringCase(std::string_view text, std::string_view what);

// Decimal text, or hexadecimal after "$" or "0x", with an optional sign and leading blanks:
// true when the whole text is such a number and fits 32 bits (hex up to FFFFFFFF, wrapping).
bool StrToInt32(std::string_view s, int32_t& value);

// Decimal text, or "$" and hexadecimal digits, with an optional sign and leading blanks;
// 0 when the text is not such a number or does not fit 32 bits.
int32_t SafeStrToInt(std::string_view s);

// Decimal text of an integer.
std::string SafeIntToStr(int64_t value);

// A number as PDF writes it: up to 15 significant digits, "." as decimal separator whatever
// the process locale, and never an exponent (PDF has none).
std::string FloatToPDFStr(long double value);

// The token at 1-based position `from`: leading NUL, TAB, CR, LF and blanks skipped, then
// every byte up to the next NUL, TAB, CR or LF (a blank does not end it) or the end of text.
std::string ReadToken(std::string_view s, int64_t from);

// True when every character is a hexadecimal digit (also for the empty text).
bool IsHexText(std::string_view s);
// Returns true on FAILURE (a non-digit in s); value gets the digits' value in 8 bits.
bool HexToByte(std::string_view s, uint8_t& value);
// Pairs of hex digits to bytes, skipping anything else; an odd last digit is dropped.
std::vector<uint8_t> HexToBytes(std::string_view s);
// The bytes of HexToBytes as text, or for a "FEFF" text its UTF-16 characters narrowed to
// the system code page.
std::string HexToString(std::string_view s);
// "FEFF" and UTF-16BE hex digits to UTF-16 (up to the first NUL unit); any other hex text
// through HexToString and widened from the system code page.
std::u16string HexToWideString(std::string_view s);
// The value of a hex string object: "FEFF" text narrowed to the system code page; otherwise
// pairs of digits with anything else skipped and a lone last digit read as followed by 0.
std::string HexDecodeString(std::string_view hex);

// Upper-case hex, high digit first.
std::string BytesToHex(const uint8_t* data, size_t count);
std::string StringToHex(std::string_view s);

// MurmurHash2 (32-bit) of the stream's whole content; the position is left where it was.
uint32_t MurmurHash2Stream(const TMemoryStream& stream, uint32_t seed);
uint32_t MurmurHash2(const uint8_t* data, size_t length, uint32_t seed);

// The engine's number-formatting lock. Formatting never switches a process-wide setting, so
// nothing needs to hold it; it exists for code that must serialise against number output.
std::mutex& NumberFormatLock();

}  // namespace vx
