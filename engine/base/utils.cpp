#include "engine/base/utils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vx {

std::string SafeIntToStr(int64_t value) { return std::to_string(value); }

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
  const int decimals = exponent < 0 ? std::min(14 - exponent, 340) : 0;
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  text.assign(buf, r.ptr);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text == "-0" || text.empty()) text = "0";
  return text;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string HexDecodeString(std::string_view hex) {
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
  if (high >= 0) out.push_back(static_cast<char>(high * 16));
  return out;
}

}  // namespace vx
