#include "engine/fonts/cmap_parser.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "engine/base/platform_stream.h"
#include "engine/fonts/ps_tokenizer.h"

namespace vx {
namespace {

// The value of hex digits as 32 bits (eight digits may give a negative value, as the
// platform's conversion does); nothing for no digits, a non-digit or more than eight.
std::optional<int32_t> HexValue(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t v = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, v, 16);
  if (error != std::errc() || stop != end) return std::nullopt;
  return static_cast<int32_t>(v);
}

// A decimal integer with an optional sign that fits 32 bits.
std::optional<int32_t> DecimalValue(std::string_view t) {
  if (t.size() > 1 && t[0] == '+' && t[1] != '-') t.remove_prefix(1);
  int32_t v = 0;
  const char* end = t.data() + t.size();
  const auto [stop, error] = std::from_chars(t.data(), end, v);
  if (error != std::errc() || stop != end) return std::nullopt;
  return v;
}

std::string WithoutAngles(std::string_view t) {
  std::string digits;
  for (char c : t)
    if (c != '<' && c != '>') digits.push_back(c);
  return digits;
}

// A number of a range block: hex (all digits, at most eight) or decimal.
std::optional<int32_t> RangeNumber(std::string_view t) {
  if (t.find('<') != std::string_view::npos) return HexValue(WithoutAngles(t));
  return DecimalValue(t);
}

// A number of a code block: hex of which at most the first four digits are read (so a
// multi-character Unicode value keeps its first unit), or decimal.
std::optional<int32_t> CodeNumber(std::string_view t) {
  if (t.find('<') != std::string_view::npos) {
    const std::string digits = WithoutAngles(t);
    return HexValue(std::string_view(digits).substr(0, 4));
  }
  return DecimalValue(t);
}

std::string WithoutParentheses(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '(' && c != ')') out.push_back(c);
  return out;
}

bool Contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

// Reads the blocks of one CMap text into the parser's lists.
class TvxPDCMapParser::Reader {
 public:
  Reader(TvxPDCMapParser& out, TStream* stream) : out_(out), tokens_(stream) {}

  void Run() {
    std::string t;
    while (!out_.stop_ && tokens_.NextToken(t) && t != "endcmap") {
      if (t == "/Registry") {
        tokens_.NextToken(out_.registry_);
      } else if (t == "/Ordering") {
        tokens_.NextToken(out_.ordering_);
      } else if (t == "/Supplement") {
        tokens_.NextToken(out_.supplement_);
      } else if (t == "/WMode") {
        if (tokens_.NextToken(t)) out_.wMode_ = DecimalValue(t).value_or(out_.wMode_);
      } else if (t == "begincidrange" || t == "beginbfrange") {
        RangeBlock();
      } else if (t == "begincidchar" || t == "beginbfchar") {
        CodeBlock();
      } else if (t == "begincodespacerange") {
        CodeSpaceBlock();
      }
    }
    out_.registry_ = WithoutParentheses(out_.registry_);
    out_.ordering_ = WithoutParentheses(out_.ordering_);
  }

 private:
  // The next token of a range block; false at the block's end or the end of the data.
  bool NextRangeToken(std::string& t) {
    return tokens_.NextToken(t) && t != "endcidrange" && t != "endbfrange";
  }

  void RangeBlock() {
    std::string lowToken, highToken, t;
    while (NextRangeToken(lowToken) && NextRangeToken(highToken) && NextRangeToken(t)) {
      const std::optional<int32_t> low = RangeNumber(lowToken);
      const std::optional<int32_t> high = RangeNumber(highToken);
      if (t != "[") {
        const std::optional<int32_t> value = RangeNumber(t);
        if (low && high && value)
          out_.ranges_.push_back({*low, *high, *value});
        else
          ++out_.skipped_;
        continue;
      }
      // One value per code from low on; an item that is no number is skipped in its place.
      uint32_t code = static_cast<uint32_t>(low.value_or(0));
      for (;;) {
        if (!NextRangeToken(t)) return;
        if (t == "]") break;
        const std::optional<int32_t> value = RangeNumber(t);
        if (low && value) {
          const int32_t c = static_cast<int32_t>(code);
          out_.ranges_.push_back({c, c, *value});
        } else {
          ++out_.skipped_;
        }
        ++code;
      }
    }
  }

  // Pairs of hex strings of one to four bytes each, both of the same length.
  void CodeSpaceBlock() {
    std::string lowToken, highToken;
    while (tokens_.NextToken(lowToken) && lowToken != "endcodespacerange" &&
           tokens_.NextToken(highToken) && highToken != "endcodespacerange") {
      const std::string low = WithoutAngles(lowToken), high = WithoutAngles(highToken);
      const std::optional<int32_t> lowValue = HexValue(low), highValue = HexValue(high);
      if (lowToken.find('<') == std::string::npos || low.size() != high.size() ||
          low.size() % 2 != 0 || !lowValue || !highValue) {
        ++out_.skipped_;
        continue;
      }
      out_.codeSpaces_.push_back({static_cast<uint32_t>(*lowValue),
                                  static_cast<uint32_t>(*highValue),
                                  static_cast<int>(low.size() / 2)});
    }
  }

  // The next token of a code block; false at the block's end, at "endcmap" (which stops the
  // whole text) or at the end of the data.
  bool NextCodeToken(std::string& t) {
    if (!tokens_.NextToken(t)) return false;
    if (Contains(t, "endcmap")) {
      out_.stop_ = true;
      return false;
    }
    return !Contains(t, "endcidchar") && !Contains(t, "endbfchar");
  }

  void CodeBlock() {
    std::string codeToken, valueToken;
    while (NextCodeToken(codeToken) && NextCodeToken(valueToken)) {
      const std::optional<int32_t> code = CodeNumber(codeToken);
      const std::optional<int32_t> value = CodeNumber(valueToken);
      if (code && value)
        out_.codes_.push_back({*code, *value});
      else
        ++out_.skipped_;
    }
  }

  TvxPDCMapParser& out_;
  TvxPSTokenizer tokens_;
};

TvxPDCMapParser::TvxPDCMapParser(TStream* stream) {
  Reader(*this, stream).Run();
  BuildIndexes();
}

TvxPDCMapParser TvxPDCMapParser::FromText(std::string_view text) {
  TMemoryStream stream{std::string(text)};
  return TvxPDCMapParser(&stream);
}

void TvxPDCMapParser::BuildIndexes() {
  rangeIndex_.Build(
      ranges_.size(), [this](size_t i) { return std::pair(ranges_[i].low, ranges_[i].high); },
      TvxIntervalIndex::Wins::Last);

  codeIndex_ = codes_;
  std::stable_sort(codeIndex_.begin(), codeIndex_.end(),
                   [](const TvxCIDCode& a, const TvxCIDCode& b) { return a.code < b.code; });
  // Of equal codes the last in file order stays.
  size_t kept = 0;
  for (size_t i = 0; i < codeIndex_.size(); ++i) {
    if (i + 1 < codeIndex_.size() && codeIndex_[i + 1].code == codeIndex_[i].code) continue;
    codeIndex_[kept++] = codeIndex_[i];
  }
  codeIndex_.resize(kept);
  codeIndex_.shrink_to_fit();
}

int TvxPDCMapParser::CodeLength(std::string_view text) const {
  if (codeSpaces_.empty() || text.empty()) return 1;
  // How many leading bytes of the text lie within the range, byte by byte.
  auto matching = [text](const TvxCodeSpaceRange& r) {
    int n = 0;
    for (; n < r.length && n < static_cast<int>(text.size()); ++n) {
      const int shift = 8 * (r.length - 1 - n);
      const uint8_t b = static_cast<uint8_t>(text[n]);
      if (b < ((r.low >> shift) & 0xFF) || b > ((r.high >> shift) & 0xFF)) break;
    }
    return n;
  };
  int whole = 0, partial = 0, shortest = 0;
  for (const TvxCodeSpaceRange& r : codeSpaces_) {
    const int n = matching(r);
    if (n == r.length && (whole == 0 || r.length < whole)) whole = r.length;
    if (n > 0 && n == static_cast<int>(text.size()) && (partial == 0 || r.length < partial))
      partial = r.length;
    if (shortest == 0 || r.length < shortest) shortest = r.length;
  }
  if (whole) return whole;
  return partial ? partial : shortest;
}

bool TvxPDCMapParser::HasCodesOtherThanTwoBytes() const {
  return std::any_of(codeSpaces_.begin(), codeSpaces_.end(),
                     [](const TvxCodeSpaceRange& r) { return r.length != 2; });
}

int32_t TvxPDCMapParser::MapRange(int32_t code) const {
  const int32_t found = rangeIndex_.Find(code);
  if (found < 0) return -1;
  const TvxCIDRange& r = ranges_[found];
  // Wraps as 32-bit arithmetic does for values near the ends of the range.
  return static_cast<int32_t>(static_cast<uint32_t>(code) + static_cast<uint32_t>(r.value) -
                              static_cast<uint32_t>(r.low));
}

int32_t TvxPDCMapParser::MapCode(int32_t code) const {
  auto it = std::lower_bound(codeIndex_.begin(), codeIndex_.end(), code,
                             [](const TvxCIDCode& c, int32_t v) { return c.code < v; });
  if (it != codeIndex_.end() && it->code == code) return it->value;
  return MapRange(code);
}

}  // namespace vx
