/*
 * A buffered read window over a platform stream that reads through byte views the stream hands out
 * at an offset. bufFileOffset_ is where the current view starts and nextReadOffset_ is where the
 * next one will begin. Refill trims each view to start_ + length_ when the window is limited.
 * Seek, Reset and MoveStart drop the view so the next read refills at the new offset. Sub-streams
 * share the same platform stream, and keep it alive when this window holds it by shared pointer.
 */
#include "engine/base/file_stream.h"

#include <algorithm>
#include <limits>

namespace vx {

TvxFileStream::TvxFileStream(TStream* stream, int64_t start, int64_t length, bool limited)
    : stream_(stream),
      start_(start),
      length_(std::max<int64_t>(length, 0)),  // a negative length is an empty window
      limited_(limited),
      bufFileOffset_(start),
      nextReadOffset_(start) {}

TvxFileStream::TvxFileStream(std::shared_ptr<TStream> stream, int64_t start, int64_t length,
                             bool limited)
    : TvxFileStream(stream.get(), start, length, limited) {
  // keep_ shares ownership of the platform stream, so stream_ stays valid for as long as this
  // window does.
  keep_ = std::move(stream);
}

TvxFileStream::~TvxFileStream() { Close(); }

void TvxFileStream::EmptyBufferAt(int64_t offset) {
  view_ = {};
  rd_ = rdEnd_ = bufStart_ = nullptr;
  bufFileOffset_ = nextReadOffset_ = offset;
}

bool TvxFileStream::Refill() {
  if (!stream_) return false;
  const int64_t consumedEnd = GetPos();
  int64_t count = std::numeric_limits<int64_t>::max();
  if (limited_) {
    int64_t end;
    // When start_ + length_ overflows, the end is clamped to the largest offset rather than
    // wrapping negative.
    if (__builtin_add_overflow(start_, length_, &end)) end = std::numeric_limits<int64_t>::max();
    if (end <= nextReadOffset_ || end <= consumedEnd) return false;
    count = end - nextReadOffset_;
  }
  ByteView v = stream_->View(nextReadOffset_);
  if (v.size <= 0) return false;
  // A view larger than the window is cut at its end. For a window from 100 to 150 with the next
  // read at 120, a 4096-byte view yields 30 bytes.
  const int64_t n = std::min(v.size, count);
  bufFileOffset_ = nextReadOffset_;
  nextReadOffset_ += n;
  view_ = std::move(v);
  bufStart_ = rd_ = view_.data;
  rdEnd_ = view_.data + n;
  return true;
}

void TvxFileStream::Reset() { EmptyBufferAt(start_); }

void TvxFileStream::Close() {
  // Leaves the shared platform stream positioned at this window's start.
  if (stream_ && start_ >= 0) stream_->SetPosition(start_);
}

// Offsets are absolute in the platform stream; a relative seek counts from this window's own
// position, never from wherever another window left the shared stream.
void TvxFileStream::Seek(int64_t offset, int origin) {
  if (!stream_) return;
  if (origin == soFromCurrent) {
    // Puts the shared stream at this window's own position first, since another window may have
    // moved it.
    stream_->SetPosition(GetPos());
  }
  const int64_t target = stream_->Seek(offset, origin);
  EmptyBufferAt(target);
}

void TvxFileStream::MoveStart(int64_t delta) {
  start_ += delta;
  EmptyBufferAt(start_);
}

int64_t TvxFileStream::Write(const uint8_t* buffer, int64_t count) {
  return stream_ ? stream_->Write(buffer, count) : 0;
}

int64_t TvxFileStream::WriteChar(char c) {
  const auto b = static_cast<uint8_t>(c);
  return Write(&b, 1);
}

RefPtr<TvxBaseStream> TvxFileStream::MakeSubStream(int64_t start, int64_t length, bool limited) {
  // Sub-streams hold the shared owner when there is one, so they keep the platform stream alive as
  // well.
  if (keep_) return MakeRef<TvxFileStream>(keep_, start, length, limited);
  return MakeRef<TvxFileStream>(stream_, start, length, limited);
}

}  // namespace vx
