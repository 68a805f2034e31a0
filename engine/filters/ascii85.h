#pragma once

#include <cstdint>
#include <string>

#include "engine/filters/filter_stream.h"

namespace vx {

// ASCII85Decode: groups of five characters '!'..'u' give four bytes, "z" four zeros, white
// space is skipped and "~" ends the data; a last group of k characters gives k - 1 bytes.
class TvxASCII85Decode final : public TvxDecode {
 public:
  explicit TvxASCII85Decode(TvxStream* source) : source_(source) {}

  int LookChar() override { return Available() ? bytes_[index_] : -1; }
  int GetChar() override { return Available() ? bytes_[index_++] : -1; }
  void Reset() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;

 private:
  bool Available() { return index_ < count_ || NextGroup(); }
  bool NextGroup();
  int NextChar();

  TvxStream* source_;
  uint8_t bytes_[4] = {};
  int index_ = 0;
  int count_ = 0;
  bool end_ = false;
};

class TvxASCII85Encode final : public TvxEncode {
 public:
  explicit TvxASCII85Encode(TvxStream* source) : source_(source) {}
  // Encodes up to `count` bytes of the source from its start, ending with "~>".
  int64_t EncodeTo(TvxStream* dest, int64_t count) override;

  static std::string Encode(const uint8_t* data, size_t size);

 private:
  TvxStream* source_;
};

class TvxASCII85Stream final : public TvxFilterStream {
 public:
  explicit TvxASCII85Stream(StreamRef source);
  int GetKind() override { return skASCII85; }

 private:
  void MakeCoders();
};

}  // namespace vx
