#pragma once

#include "engine/base/stream.h"

namespace vx {

// A counted window over another engine stream, which it does not own: when limited it
// delivers at most `length` bytes of the source, else passes straight through.
class TvxEmbededStream : public TvxBaseStream {
 public:
  TvxEmbededStream(TvxStream* source, int64_t length, bool limited)
      : source_(source), remaining_(length), limited_(limited) {}

  int64_t Write(const uint8_t*, int64_t) override { return 0; }
  int LookChar() override {
    if (!source_ || (limited_ && remaining_ <= 0)) return -1;
    return source_->Peek();
  }
  int GetChar() override {
    if (!source_ || (limited_ && remaining_ <= 0)) return -1;
    --remaining_;
    return source_->Next();
  }
  int64_t GetPos() override { return source_ ? source_->GetPos() : 0; }
  int64_t GetSize() override { return remaining_; }
  void Reset() override {}
  void Seek(int64_t, int) override {}
  // Bulk reads give what byte reads give, within the count: decoders read their source in
  // bulk (a JPEG decoder skips its APPn segments so), inline image data included.
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override { return Drain(buffer, count); }
  int GetKind() override { return skEOF; }

  RefPtr<TvxBaseStream> MakeSubStream(int64_t, int64_t, bool) override { return nullptr; }
  int64_t GetStart() override { return 0; }
  void MoveStart(int64_t) override {}

 private:
  TvxStream* source_;
  int64_t remaining_;
  bool limited_;
};

}  // namespace vx
