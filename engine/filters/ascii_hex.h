#pragma once

#include <cstdint>

#include "engine/filters/filter_stream.h"

namespace vx {

// ASCIIHexDecode: pairs of hex digits, white space skipped, ">" ends the data. A lone last
// digit counts as if followed by 0; characters that are not digits count as 0.
class TvxASCIIHexDecode final : public TvxDecode {
 public:
  explicit TvxASCIIHexDecode(TvxStream* source) : source_(source) {}

  int LookChar() override;
  int GetChar() override {
    const int c = LookChar();
    ahead_ = -1;
    return c;
  }
  void Reset() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;

 private:
  int NextDigitChar();

  TvxStream* source_;
  int ahead_ = -1;
  bool end_ = false;
};

class TvxASCIIHexEncode final : public TvxEncode {
 public:
  explicit TvxASCIIHexEncode(TvxStream* source) : source_(source) {}
  // Writes up to `count` source bytes as upper-case digit pairs, a CR after every 64 bytes
  // that more bytes follow, and ">" at the end.
  int64_t EncodeTo(TvxStream* dest, int64_t count) override;

  static std::string Encode(const uint8_t* data, size_t size);

 private:
  TvxStream* source_;
};

// The stage owns its source in either form.
class TvxASCIIHexStream final : public TvxFilterStream {
 public:
  explicit TvxASCIIHexStream(StreamRef source);
  int GetKind() override { return skASCIIHex; }

 private:
  void MakeCoders();
};

}  // namespace vx
