/*
 * Reads the platform stream directly at wherever it stands, so windows over one stream share its
 * position. A limited window stops at start plus length, while an unlimited one reads to the
 * stream's end. Byte reads take the in-memory stream's ReadByte and PeekByte when the stream is
 * one, and single-byte Read calls otherwise. Reset saves the shared position and moves to the
 * window start; Close, also run by the destructor, restores it only after a Reset.
 */
#include "engine/base/memory_stream.h"

#include <algorithm>

#include "engine/base/platform_stream.h"

namespace vx {

// A negative length becomes 0; a negative start leaves the stream's position untouched.
TvxMemoryStream::TvxMemoryStream(TStream* stream, int64_t start, int64_t length, bool limited)
    : stream_(stream),
      memory_(dynamic_cast<TMemoryStream*>(stream)),
      start_(start),
      length_(std::max<int64_t>(length, 0)),
      limited_(limited) {
  if (stream_ && start_ >= 0) stream_->SetPosition(start_);
}

TvxMemoryStream::TvxMemoryStream(std::shared_ptr<TStream> stream, int64_t start, int64_t length,
                                 bool limited)
    : TvxMemoryStream(stream.get(), start, length, limited) {
  // stream.get() was taken before this move, so stream_ and owned_ name the same object.
  owned_ = std::move(stream);
}

RefPtr<TvxMemoryStream> TvxMemoryStream::FromBytes(Bytes bytes) {
  const auto size = static_cast<int64_t>(bytes.size());
  return MakeRef<TvxMemoryStream>(std::make_shared<TMemoryStream>(std::move(bytes)), 0, size,
                                  false);
}

TvxMemoryStream::~TvxMemoryStream() { Close(); }

bool TvxMemoryStream::AtWindowEnd() const {
  if (!limited_) return false;
  // A window end past INT64_MAX cannot be reached; saturate rather than wrap.
  int64_t end;
  if (__builtin_add_overflow(start_, length_, &end)) return false;
  // With start 100 and length 20, reads give -1 once the shared position reaches 120.
  return stream_->GetPosition() >= end;
}

int TvxMemoryStream::GetChar() {
  if (!stream_ || AtWindowEnd()) return -1;
  if (memory_) return memory_->ReadByte();
  uint8_t b;
  return stream_->Read(&b, 1) == 1 ? b : -1;
}

int TvxMemoryStream::LookChar() {
  if (!stream_ || AtWindowEnd()) return -1;
  if (memory_) return memory_->PeekByte();
  const int64_t pos = stream_->GetPosition();
  uint8_t b;
  if (stream_->Read(&b, 1) != 1) return -1;  // nothing read: nothing to step back over
  // Stepping back keeps LookChar from consuming the byte.
  stream_->SetPosition(pos);
  return b;
}

int64_t TvxMemoryStream::Write(const uint8_t* buffer, int64_t count) {
  return stream_ ? stream_->Write(buffer, count) : 0;
}

int64_t TvxMemoryStream::WriteChar(char c) {
  const auto b = static_cast<uint8_t>(c);
  return Write(&b, 1);
}

int64_t TvxMemoryStream::GetPos() { return stream_ ? stream_->GetPosition() : 0; }
int64_t TvxMemoryStream::GetSize() { return stream_ ? stream_->GetSize() : 0; }

void TvxMemoryStream::Reset() {
  if (!stream_) return;
  // A second Reset before Close overwrites this, so Close then returns to where that Reset found
  // the stream.
  savedPos_ = stream_->GetPosition();
  stream_->SetPosition(std::max<int64_t>(start_, 0));
  resetDone_ = true;
}

void TvxMemoryStream::Close() {
  if (resetDone_ && stream_) {
    stream_->SetPosition(savedPos_);
    resetDone_ = false;
  }
}

void TvxMemoryStream::Seek(int64_t offset, int origin) {
  if (stream_) stream_->Seek(offset, origin);
}

RefPtr<TvxBaseStream> TvxMemoryStream::MakeSubStream(int64_t start, int64_t length, bool limited) {
  // Windows cut from an owning window share ownership too, so the stream outlives all of them.
  if (owned_) return MakeRef<TvxMemoryStream>(owned_, start, length, limited);
  return MakeRef<TvxMemoryStream>(stream_, start, length, limited);
}

void TvxMemoryStream::MoveStart(int64_t delta) {
  start_ += delta;
  // Moving the start also repositions the shared stream there, clamped at 0.
  if (stream_) stream_->SetPosition(std::max<int64_t>(start_, 0));
}

}  // namespace vx
