/*
 * Reads PDF tokens from a stream. GetObj skips white space and % comments, then chooses a reader
 * by the first byte: numbers, literal and hex strings, names, the dictionary and array brackets,
 * or a keyword run. The number and string readers are free functions over any TvxStream, and the
 * lexer's private readers wrap their results into new objects. Names and keywords go through
 * ReadRegularRun into a fixed stack buffer.
 */
#include "engine/model/lexer.h"

#include "engine/base/char_classes.h"

namespace vx {

TvxPDLexer::TvxPDLexer(TvxStream* stream, bool ownsStream) : stream_(stream) {
  // Either way stream_ is the pointer every read goes through; owned_ only keeps the stream alive.
  if (ownsStream && stream) owned_ = StreamRef::Share(stream);
}

TvxPDLexer::TvxPDLexer(StreamRef stream) : owned_(std::move(stream)) {
  stream_ = owned_.get();
}

// CR LF counts as one end of line, and end of data also stops the skip.
void TvxPDLexer::SkipToNextLine() {
  for (;;) {
    const int c = GetChar();
    if (c < 0 || c == '\n') return;
    if (c == '\r') {
      if (LookChar() == '\n') GetChar();
      return;
    }
  }
}

int TvxPDLexer::ReadRegularRun(int first, char* buf) {
  int n = 0;
  if (first >= 0) buf[n++] = static_cast<char>(first);
  for (;;) {
    const int c = LookChar();
    // The delimiter or white space that ends the run is only peeked, so the next GetObj starts on
    // it.
    if (c < 0 || !IsPDRegularByte(c)) break;
    GetChar();
    // A 128th byte is consumed and dropped: the token ends there and the rest of the run
    // begins the next token.
    if (n == kMaxTokenLength) break;
    buf[n++] = static_cast<char>(c);
  }
  return n;
}

PDObjectPtr TvxPDLexer::GetObj() {
  int c;
  for (;;) {
    c = GetChar();
    if (c < 0) return std::make_unique<TvxPDEOF>();
    // The end-of-line byte closing a comment is consumed, and the loop goes on skipping blanks;
    // end of data inside a comment gives the EOF token.
    if (c == '%') {
      do {
        c = GetChar();
        if (c < 0) return std::make_unique<TvxPDEOF>();
      } while (c != '\r' && c != '\n');
      continue;
    }
    if (!IsPDWhiteSpaceByte(c)) break;
  }

  // A '+' is not in this list and falls to the keyword path below.
  switch (c) {
    case '(':
      return ReadLiteralString();
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return ReadNumber(c);
    case '/': {
      char buf[kMaxTokenLength];
      return std::make_unique<TvxPDName>(std::string_view(buf, ReadRegularRun(-1, buf)));
    }
    case '<':
      if (LookChar() == '<') {
        GetChar();
        return std::make_unique<TvxPDCommand>("<<");
      }
      return ReadHexString();
    case '>':
      if (LookChar() == '>') {
        GetChar();
        return std::make_unique<TvxPDCommand>(">>");
      }
      // A lone '>' and the braces have no meaning as tokens here and become error objects.
      return std::make_unique<TvxPDError>();
    case '[':
      return std::make_unique<TvxPDCommand>("[");
    case ']':
      return std::make_unique<TvxPDCommand>("]");
    case '{':
    case '}':
      return std::make_unique<TvxPDError>();
    default:
      break;
  }

  // The first byte is stored whether or not it is regular, so a stray ')' becomes a one-byte
  // command.
  char buf[kMaxTokenLength];
  const std::string_view text(buf, ReadRegularRun(c, buf));
  if (text == "true") return std::make_unique<TvxPDBoolean>(true);
  if (text == "false") return std::make_unique<TvxPDBoolean>(false);
  if (text == "null") return std::make_unique<TvxPDNull>();
  return std::make_unique<TvxPDCommand>(std::string(text));
}

// For "12.5": value becomes 1, then 12; the '.' is consumed, result starts at 12.0 and adds 5
// times 0.1, giving 12.5. For ".5" the integer part is skipped and the fraction is read at once.
TvxPDNumber ReadPDNumber(TvxStream& s, int first) {
  // Unsigned arithmetic: the digits accumulate without an overflow check and wrap around.
  uint64_t value = 0;
  bool negative = false;
  if (first == '-') {
    negative = true;
  } else if (first != '.') {
    value = static_cast<uint64_t>(first - '0');
  }
  if (first != '.') {
    for (int c = s.Peek(); c >= '0' && c <= '9'; c = s.Peek()) {
      s.Next();
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (s.Peek() != '.') {
      // The negation wraps in 64 bits, and the cast below keeps the low 32 bits, so "-7" comes out
      // as -7.
      if (negative) value = 0 - value;
      if (value == 4294967295ull) return {true, 0, 0};
      const auto v = static_cast<int32_t>(static_cast<uint32_t>(value));
      return {true, v, static_cast<double>(v)};
    }
    s.Next();
  } else {
    negative = false;
  }
  // The integer part goes through the same 32-bit wrap before the fraction is added.
  double result = static_cast<int32_t>(static_cast<uint32_t>(value));
  double scale = 0.1;
  // "1.2-3" reads as 1.23.
  for (int c = s.Peek(); (c >= '0' && c <= '9') || c == '-'; c = s.Peek()) {
    s.Next();
    if (c == '-') continue;  // a stray minus inside the fraction is ignored
    result += (c - '0') * scale;
    scale *= 0.1;
  }
  if (negative) result = -result;
  return {false, 0, result};
}

// Unescaped parentheses nest: an inner pair is kept in the text, and only the ')' that brings
// depth to 0 is dropped. End of data ends the string without error.
void ReadPDLiteralString(TvxStream& s, std::string& text) {
  text.clear();
  int depth = 1;
  for (;;) {
    int c = s.Next();
    if (c < 0) break;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == '\\') {
      c = s.Next();
      if (c < 0) break;
      switch (c) {
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = 8;
          break;
        case 'f':
          c = 12;
          break;
        case '\n':
          continue;  // a line continuation
        case '\r':
          if (s.Peek() == '\n') s.Next();
          continue;
        // Other escaped bytes, such as \( and \\, keep the byte itself. An octal escape takes up
        // to three digits, so \053 gives 43, and \777 is cut to 255 by the mask.
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int i = 0; i < 2; ++i) {
              const int d = s.Peek();
              if (d < '0' || d > '7') break;
              s.Next();
              v = v * 8 + (d - '0');
            }
            c = v & 0xFF;
          }
          break;
      }
    }
    text.push_back(static_cast<char>(c));
  }
}

void ReadPDHexString(TvxStream& s, std::string& text) {
  text.clear();
  // The hex digits are kept as characters, and pairing them into bytes is left to the caller; end
  // of data ends the string.
  for (int c = s.Next(); c >= 0 && c != '>'; c = s.Next())
    if (!IsPDWhiteSpaceByte(c)) text.push_back(static_cast<char>(c));
}

PDObjectPtr TvxPDLexer::ReadNumber(int first) {
  const TvxPDNumber n = ReadPDNumber(*stream_, first);
  // A number without a '.' is an integer token; one with a fraction, or only a '.', is a real.
  if (n.isInteger) return std::make_unique<TvxPDInteger>(n.integer);
  return std::make_unique<TvxPDReal>(n.real);
}

PDObjectPtr TvxPDLexer::ReadLiteralString() {
  std::string text;
  ReadPDLiteralString(*stream_, text);
  return std::make_unique<TvxPDString>(std::move(text), false);
}

PDObjectPtr TvxPDLexer::ReadHexString() {
  std::string text;
  ReadPDHexString(*stream_, text);
  return std::make_unique<TvxPDString>(std::move(text), true);
}

}  // namespace vx
