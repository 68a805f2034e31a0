#pragma once

#include <memory>

#include "engine/base/stream.h"

namespace vx {

class TStream;
class TMemoryStream;

// A window onto a platform stream that it reads directly, wherever that stream stands.
// Memory streams over one platform stream share its position and must not be interleaved.
class TvxMemoryStream : public TvxBaseStream {
 public:
  // Borrows `stream`; it must outlive this window.
  TvxMemoryStream(TStream* stream, int64_t start, int64_t length, bool limited);
  // Shares ownership of `stream`: it lives as long as this window or any window cut from it.
  TvxMemoryStream(std::shared_ptr<TStream> stream, int64_t start, int64_t length, bool limited);
  // A window over a private copy of `bytes`, owned.
  static RefPtr<TvxMemoryStream> FromBytes(Bytes bytes);
  ~TvxMemoryStream() override;

  int64_t Write(const uint8_t* buffer, int64_t count) override;
  int LookChar() override;
  int GetChar() override;
  int64_t GetPos() override;
  int64_t GetSize() override;
  void Reset() override;
  void Seek(int64_t offset, int origin) override;
  int64_t WriteChar(char c) override;
  TStream* GetStream() override { return stream_; }
  void Close() override;
  int GetKind() override { return skRaw; }

  RefPtr<TvxBaseStream> MakeSubStream(int64_t start, int64_t length, bool limited) override;
  int64_t GetStart() override { return start_; }
  void MoveStart(int64_t delta) override;

 private:
  bool AtWindowEnd() const;

  TStream* stream_;
  TMemoryStream* memory_;  // stream_ when it is an in-memory stream: the fast path
  std::shared_ptr<TStream> owned_;
  int64_t start_;
  int64_t length_;
  int64_t savedPos_ = 0;
  bool limited_;
  bool resetDone_ = false;
};

}  // namespace vx
