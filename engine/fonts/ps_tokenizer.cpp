/*
 * Reads a stream through a fixed buffer and cuts it into PostScript tokens. Fill refills the
 * buffer, Peek shows the current byte, GetChar consumes it, and LookChar peeks past a NUL;
 * NextToken uses these to skip white space and % comments and then gather one token. Once the
 * stream runs dry, pos_ stays -1, so every later read returns -1 without touching the stream.
 */
#include "engine/fonts/ps_tokenizer.h"

#include "engine/base/char_classes.h"
#include "engine/base/platform_stream.h"

namespace vx {

bool TvxPSTokenizer::Fill() {
  if (pos_ < 0) return false;
  const int64_t got = stream_ ? stream_->Read(buffer_, kBufferSize) : 0;
  if (got <= 0) {
    pos_ = -1;
    valid_ = 0;
    return false;
  }
  valid_ = static_cast<int>(got);
  pos_ = 0;
  return true;
}

int TvxPSTokenizer::Peek() {
  if (pos_ < 0) return -1;
  if (pos_ >= valid_ && !Fill()) return -1;
  return buffer_[pos_];
}

int TvxPSTokenizer::GetChar() {
  const int c = Peek();
  if (c >= 0) ++pos_;
  return c;
}

int TvxPSTokenizer::LookChar() {
  const int c = Peek();
  // Only a NUL is special here; any other byte, or -1, comes back unchanged.
  if (c != 0) return c;
  // A NUL is consumed when another byte follows it; when a NUL follows, consuming the first
  // changes nothing a caller sees (both are white space).
  ++pos_;
  return Peek();
}

bool TvxPSTokenizer::NextToken(std::string& token) {
  token.clear();
  // White space and comments.
  int c;
  for (;;) {
    c = LookChar();
    if (c < 0) return false;
    if (IsPDWhiteSpaceByte(c)) {
      GetChar();
    } else if (c == '%') {
      // A comment runs to the line end, and the \r or \n is consumed with it.
      do {
        c = GetChar();
      } while (c >= 0 && c != '\r' && c != '\n');
    } else {
      break;
    }
  }

  auto append = [&token](int b) {
    if (token.size() < kMaxTokenLength) token.push_back(static_cast<char>(b));
  };
  c = GetChar();
  append(c);
  if (c == '(') {
    int prev = c;
    while ((c = GetChar()) >= 0) {
      append(c);
      // A backslash right before ')' keeps the string open. Nested parentheses are not counted, so
      // the first unescaped ')' ends the token.
      if (c == ')' && prev != '\\') break;
      prev = c;
    }
  } else if (c == '<') {
    while ((c = GetChar()) >= 0) {
      if (IsPDWhiteSpaceByte(c)) continue;
      append(c);
      if (c == '>') break;
    }
  } else if (c != '[' && c != ']') {
    while ((c = LookChar()) >= 0 && IsPDRegularByte(c)) append(GetChar());
  }
  return true;
}

}  // namespace vx
