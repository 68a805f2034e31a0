#pragma once

#include <cstdint>
#include <string>

#include "engine/base/stream.h"
#include "engine/model/objects.h"

namespace vx {

// The token readers of the lexer, over any stream (the content interpreter reads with them
// too). A number starting with `first` (a digit, '-' or '.'): an integer's digits wrap round
// 32 bits, a real's digits are summed.
struct TvxPDNumber {
  bool isInteger;
  int32_t integer;
  double real;  // the value of either kind
};
TvxPDNumber ReadPDNumber(TvxStream& s, int first);
// The bytes of a literal string after its "(", escapes decoded, up to its closing ")".
void ReadPDLiteralString(TvxStream& s, std::string& text);
// The digits of a hex string after its "<", blanks dropped, up to its ">".
void ReadPDHexString(TvxStream& s, std::string& text);

// Turns a byte stream into PDF tokens, each a new object that the caller owns: numbers,
// strings, names, keywords (booleans, null, commands), the brackets as commands, end of data
// and error tokens. Never raises on its own; exceptions of the stream pass through.
class TvxPDLexer : public TvxObject {
 public:
  // Keywords and names keep at most this many bytes (the token buffer less one).
  static constexpr int kMaxTokenLength = 127;

  // Reads `stream`; holds a reference to it when `ownsStream` is set, otherwise the stream
  // must outlive the lexer. The stream is neither reset nor positioned.
  TvxPDLexer(TvxStream* stream, bool ownsStream);
  explicit TvxPDLexer(StreamRef stream);

  PDObjectPtr GetObj();

  int GetChar() { return stream_ ? stream_->Next() : -1; }
  int LookChar() { return stream_ ? stream_->Peek() : -1; }
  int64_t GetPos() { return stream_ ? stream_->GetPos() : 0; }
  // An absolute position.
  void SetPos(int64_t pos) {
    if (stream_) stream_->Seek(pos, 0);
  }
  // Consumes bytes up to and including the next end of line: LF, CR, or CR LF.
  void SkipToNextLine();
  // Consumes one byte (the white space after the inline-image keyword ID).
  void SkipChar() { GetChar(); }
  TvxStream* GetStream() const { return stream_; }

 private:
  PDObjectPtr ReadNumber(int first);
  PDObjectPtr ReadLiteralString();
  PDObjectPtr ReadHexString();
  // Fills `buf` (kMaxTokenLength bytes) with `first`, already consumed (or -1 for none),
  // and the regular bytes after it up to the length limit; returns the length.
  int ReadRegularRun(int first, char* buf);

  StreamRef owned_;
  TvxStream* stream_;
};

}  // namespace vx
