#pragma once

#include <memory>

#include "engine/base/platform_stream.h"
#include "engine/base/stream.h"

namespace vx {

// A window onto a platform stream (in practice the document's file), served from blocks the
// platform stream lends out. Several file streams may share one platform stream and be read
// alternately: each keeps its own offsets and never relies on the shared position.
class TvxFileStream : public TvxBaseStream {
 public:
  // Borrows `stream`: the caller keeps it alive longer than this window.
  TvxFileStream(TStream* stream, int64_t start, int64_t length, bool limited);
  // Keeps `stream` alive as long as this window or any window cut from it.
  TvxFileStream(std::shared_ptr<TStream> stream, int64_t start, int64_t length, bool limited);
  ~TvxFileStream() override;

  int64_t Write(const uint8_t* buffer, int64_t count) override;
  int LookChar() override {
    if (rd_ < rdEnd_ || Refill()) return *rd_;
    return -1;
  }
  int GetChar() override {
    if (rd_ < rdEnd_ || Refill()) return *rd_++;
    return -1;
  }
  int64_t GetPos() override { return bufFileOffset_ + (rd_ - bufStart_); }
  int64_t GetSize() override { return stream_ ? stream_->GetSize() : 0; }
  void Reset() override;
  void Seek(int64_t offset, int origin) override;
  int64_t WriteChar(char c) override;
  TStream* GetStream() override { return stream_; }
  void Close() override;
  int GetKind() override { return skRaw; }

  RefPtr<TvxBaseStream> MakeSubStream(int64_t start, int64_t length, bool limited) override;
  int64_t GetStart() override { return start_; }
  void MoveStart(int64_t delta) override;

  int64_t GetLength() const { return length_; }
  bool IsLimited() const { return limited_; }

 private:
  bool Refill();
  void EmptyBufferAt(int64_t offset);

  TStream* stream_;
  std::shared_ptr<TStream> keep_;
  int64_t start_;
  int64_t length_;
  bool limited_;
  ByteView view_;                     // the bytes currently served
  const uint8_t* bufStart_ = nullptr;  // rd_ - bufStart_ is the buffer position
  int64_t bufFileOffset_;             // platform-stream offset of buffer byte 0
  int64_t nextReadOffset_;            // where the next refill reads
};

}  // namespace vx
