#pragma once

// Splits CMap text (a PostScript resource) into the tokens the CMap parser reads: strings
// "(...)" and hex strings "<...>" whole, "[" and "]" alone, and runs of regular bytes (names,
// numbers, operators). Comments and white space are skipped.
#include <cstdint>
#include <string>

namespace vx {

class TStream;

class TvxPSTokenizer {
 public:
  // Reads `stream` from its current position; the stream must outlive the tokenizer.
  explicit TvxPSTokenizer(TStream* stream) : stream_(stream) {}
  TvxPSTokenizer(const TvxPSTokenizer&) = delete;
  TvxPSTokenizer& operator=(const TvxPSTokenizer&) = delete;

  static constexpr int kBufferSize = 1024;
  // Longer tokens are cut to this many bytes (the rest of the token is still consumed).
  static constexpr size_t kMaxTokenLength = 256;

  // The next byte (0..255), or -1 at the end of the data.
  int GetChar();
  // The next byte without consuming it; a NUL followed by another byte is skipped first.
  int LookChar();
  // The next token; false (and an empty token) when the data end before one starts. Every
  // token ends at the end of the data, whatever it was waiting for.
  bool NextToken(std::string& token);

 private:
  bool Fill();
  int Peek();

  TStream* stream_;
  uint8_t buffer_[kBufferSize];
  int valid_ = 0;
  int pos_ = 0;  // -1 once the stream is exhausted
};

}  // namespace vx
