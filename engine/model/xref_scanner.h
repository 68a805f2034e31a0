#pragma once

#include <cstdint>
#include <string_view>

#include "engine/base/char_classes.h"
#include "engine/base/stream.h"

namespace vx {

// Reads the plain tokens of a classic cross-reference table and of an object stream's
// header straight from a stream: integers and keywords, without building a token object (a
// heap allocation) per token as the lexer does. Comments and white space are skipped as the
// lexer skips them.
class TvxXRefScanner {
 public:
  enum Token { tkEnd, tkInteger, tkKeyword, tkOther };

  explicit TvxXRefScanner(TvxStream& stream) : s_(stream) {}

  // Reads the next token. Integers saturate instead of wrapping, so that a run of digits
  // never turns into a small or negative number.
  Token Next() {
    int c;
    for (;;) {
      c = s_.Next();
      if (c < 0) return tkEnd;
      if (c == '%') {
        while (c != '\r' && c != '\n') {
          c = s_.Next();
          if (c < 0) return tkEnd;
        }
        continue;
      }
      if (!IsPDWhiteSpaceByte(c)) break;
    }
    len_ = 0;
    if ((c >= '0' && c <= '9') || c == '-') return ReadNumber(c);
    if (c == '.') return SkipFraction();
    if (!IsPDRegularByte(c)) {
      // The lexer's brackets are keywords; every other delimiter starts something else.
      if (c == '[' || (c == '<' && s_.Peek() == '<' && s_.Next() == '<')) {
        text_[len_++] = static_cast<char>(c);
        if (c == '<') text_[len_++] = '<';
        return tkKeyword;
      }
      return tkOther;
    }
    text_[len_++] = static_cast<char>(c);
    bool tooLong = false;
    for (c = s_.Peek(); c >= 0 && IsPDRegularByte(c); c = s_.Peek()) {
      s_.Next();
      if (len_ < kMaxKeyword) {
        text_[len_++] = static_cast<char>(c);
      } else {
        tooLong = true;
      }
    }
    if (tooLong) return tkOther;  // longer than any keyword it could be compared with
    const std::string_view t = Text();
    if (t == "true" || t == "false" || t == "null") return tkOther;
    return tkKeyword;
  }

  int64_t Value() const { return value_; }
  std::string_view Text() const { return {text_, static_cast<size_t>(len_)}; }
  bool IsKeyword(Token t, std::string_view word) const { return t == tkKeyword && Text() == word; }

 private:
  static constexpr int kMaxKeyword = 15;
  static constexpr int64_t kSaturated = INT64_C(1) << 62;

  Token ReadNumber(int first) {
    const bool negative = first == '-';
    int64_t v = negative ? 0 : first - '0';
    for (int c = s_.Peek(); c >= '0' && c <= '9'; c = s_.Peek()) {
      s_.Next();
      v = v >= kSaturated / 10 ? kSaturated : v * 10 + (c - '0');
    }
    if (s_.Peek() == '.') {
      s_.Next();
      return SkipFraction();
    }
    value_ = negative ? -v : v;
    return tkInteger;
  }

  // A real number: not what a table or a header holds.
  Token SkipFraction() {
    for (int c = s_.Peek(); (c >= '0' && c <= '9') || c == '-'; c = s_.Peek()) s_.Next();
    return tkOther;
  }

  TvxStream& s_;
  int64_t value_ = 0;
  char text_[kMaxKeyword];
  int len_ = 0;
};

}  // namespace vx
