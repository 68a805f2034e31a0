#pragma once

#include <cstdint>

#include "engine/filters/filter_stream.h"

namespace vx {

// RunLengthDecode: a length byte L, then L + 1 literal bytes (L < 128) or one byte repeated
// 257 - L times (L > 128); 128 ends the data.
class TvxRunLengthDecode final : public TvxDecode {
 public:
  explicit TvxRunLengthDecode(TvxStream* source) : source_(source) {}

  int LookChar() override { return Available() ? run_[position_] : -1; }
  int GetChar() override { return Available() ? run_[position_++] : -1; }
  void Reset() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;

 private:
  bool Available() { return position_ < length_ || NextRun(); }
  bool NextRun();

  TvxStream* source_;
  uint8_t run_[128] = {};
  int position_ = 0;
  int length_ = 0;
  bool end_ = false;
};

class TvxRunLengthEncode final : public TvxEncode {
 public:
  explicit TvxRunLengthEncode(TvxStream* source) : source_(source) {}
  // Writes at most `count` bytes of run-length data for the source's bytes (no end byte).
  int64_t EncodeTo(TvxStream* dest, int64_t count) override;

  static Bytes Encode(const uint8_t* data, size_t size);

 private:
  TvxStream* source_;
};

class TvxRunLengthStream final : public TvxFilterStream {
 public:
  explicit TvxRunLengthStream(StreamRef source);
  int GetKind() override { return skRunLength; }

 private:
  void MakeCoders();
};

}  // namespace vx
