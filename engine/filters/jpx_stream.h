/*
 * Declares the JPXDecode stage, whose decoder passes the source's bytes through unchanged. When
 * there is no source, a read gives -1 or 0 bytes, as at end of data. The stage installs only this
 * decoder.
 */
#pragma once

#include "engine/filters/filter_stream.h"

namespace vx {

// JPXDecode: JPEG 2000 data passes through undecoded.
class TvxJPXDecode final : public TvxDecode {
 public:
  explicit TvxJPXDecode(TvxStream* source) : source_(source) {}

  int LookChar() override { return source_ ? source_->Peek() : -1; }
  int GetChar() override { return source_ ? source_->Next() : -1; }
  void Reset() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override {
    return source_ ? source_->Drain(buffer, count) : 0;
  }

 private:
  TvxStream* source_;
};

// Has no encoder.
class TvxJPXStream final : public TvxFilterStream {
 public:
  explicit TvxJPXStream(StreamRef source);
  int GetKind() override { return skJPX; }
};

}  // namespace vx
