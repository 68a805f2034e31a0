/*
 * Implements the platform streams behind the engine's windows. TStream keeps the position that
 * Seek moves. TMemoryStream holds its bytes in a shared vector, and TFileStream reads a regular
 * file through a few cached blocks fetched with pread. A ByteView keeps a shared pointer to the
 * vector or block it points into, so it outlives a block's eviction or a memory stream's copy on
 * write. File writes go straight to disk with pwrite and drop every cached block.
 */
#include "engine/base/platform_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/base/exceptions.h"

namespace vx {

int64_t TStream::Seek(int64_t offset, int origin) {
  int64_t base = 0;
  // Any other origin counts from 0.
  if (origin == soFromCurrent)
    base = position_;
  else if (origin == soFromEnd)
    base = GetSize();
  // Saturate instead of overflowing: a hostile offset must not wrap into a valid position.
  int64_t target;
  // From position 0, an offset of INT64_MIN saturates to -1 and throws rather than wrapping to a
  // large position.
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? -1 : INT64_MAX;
  if (target < 0) throw EStreamError("Stream seek error");
  position_ = target;
  return position_;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = GetSize();
  // At or past the end nothing is read and the position stays.
  if (count <= 0 || position_ >= size) return 0;
  const int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_->data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // An end past INT64_MAX (a write after a far seek) cannot be written; it must not wrap.
  int64_t end;
  if (__builtin_add_overflow(position_, count, &end)) throw EWriteError("Stream write error");
  // When a view or another holder shares the vector, the write works on its own copy, so earlier
  // views keep the old bytes.
  if (data_.use_count() > 1) data_ = std::make_shared<std::vector<uint8_t>>(*data_);
  // A write after a seek past the end grows the vector, and the gap reads as zeros.
  if (end > GetSize()) data_->resize(static_cast<size_t>(end));
  std::memcpy(data_->data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

ByteView TMemoryStream::View(int64_t offset) {
  if (offset < 0 || offset >= GetSize()) return {};
  return ByteView{data_, data_->data() + offset, GetSize() - offset};
}

void TMemoryStream::Clear() {
  data_ = std::make_shared<std::vector<uint8_t>>();
  position_ = 0;
}

TFileStream::TFileStream(const std::string& path, Mode mode) {
  const int flags = mode == Mode::Read ? O_RDONLY : (O_RDWR | O_CREAT | O_TRUNC);
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  struct stat st {};
  // Only regular files are accepted, since the size is taken once from fstat and all reads use
  // pread at offsets.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError("Cannot open file \"" + path + "\". Not a regular file");
  }
  size_ = st.st_size;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<std::vector<uint8_t>> TFileStream::LoadBlock(int64_t index) {
  Block* victim = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.index == index && b.bytes) {
      b.lastUse = ++useClock_;
      return b.bytes;
    }
    // The victim is the block used longest ago; on a hit, no block is replaced.
    if (b.lastUse < victim->lastUse) victim = &b;
  }
  const int64_t start = index * kBlockSize;
  // Only the file's last block is shorter than kBlockSize: want is the bytes left from its start.
  const int64_t want = std::min(kBlockSize, size_ - start);
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(want));
  int64_t got = 0;
  while (got < want) {
    const ssize_t n =
        ::pread(fd_, bytes->data() + got, static_cast<size_t>(want - got), start + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank underneath: serve what is there
    got += n;
  }
  // A block read short stays short, and View then returns an empty view past its end.
  bytes->resize(static_cast<size_t>(got));
  victim->index = index;
  victim->lastUse = ++useClock_;
  victim->bytes = bytes;
  return bytes;
}

ByteView TFileStream::View(int64_t offset) {
  if (offset < 0 || offset >= size_) return {};
  const int64_t index = offset / kBlockSize;
  auto block = LoadBlock(index);
  const int64_t within = offset - index * kBlockSize;
  // An offset within a block that came back short finds no bytes, which ends Read's loop.
  if (within >= static_cast<int64_t>(block->size())) return {};
  return ByteView{block, block->data() + within, static_cast<int64_t>(block->size()) - within};
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ByteView v = View(position_);
    // Read stops at the end of the file or of the bytes served and returns how many it copied,
    // possibly fewer than count.
    if (v.size <= 0) break;
    const int64_t n = std::min(v.size, count - done);
    std::memcpy(out + done, v.data, static_cast<size_t>(n));
    done += n;
    position_ += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, static_cast<size_t>(count - done), position_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EWriteError(std::string("Stream write error. ") + std::strerror(errno));
    done += n;
  }
  position_ += done;
  // A write past the end extends the size that View checks offsets against.
  size_ = std::max(size_, position_);
  for (Block& b : blocks_) b = Block{};  // cached blocks may now be stale
  return done;
}

}  // namespace vx
