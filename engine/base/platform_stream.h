#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

// Seek origins of the class library's stream.
enum : uint16_t { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// A contiguous run of bytes that a stream lends out; `keep` holds the storage alive.
struct ByteView {
  std::shared_ptr<const void> keep;
  const uint8_t* data = nullptr;
  int64_t size = 0;
};

// The class library's seekable byte stream beneath the engine's streams: read, write,
// size, position and seek. Seeking before the start raises EStreamError; seeking past
// the end is allowed and reads there deliver nothing.
class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t GetSize() const = 0;
  // Returns the new position.
  int64_t Seek(int64_t offset, int origin);
  int64_t GetPosition() const { return position_; }
  void SetPosition(int64_t position) { Seek(position, soFromBeginning); }

  // Lends the bytes from `offset` on without moving the position: at least one byte unless
  // `offset` is at or past the end. May lend fewer bytes than remain.
  virtual ByteView View(int64_t offset) = 0;

 protected:
  int64_t position_ = 0;
};

// Growable in-memory stream. Its bytes are shared copy-on-write with the views it lends,
// so a view stays valid whatever is written afterwards.
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() : data_(std::make_shared<std::vector<uint8_t>>()) {}
  explicit TMemoryStream(std::vector<uint8_t> bytes)
      : data_(std::make_shared<std::vector<uint8_t>>(std::move(bytes))) {}
  explicit TMemoryStream(const std::string& bytes)
      : TMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end())) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t GetSize() const override { return static_cast<int64_t>(data_->size()); }
  ByteView View(int64_t offset) override;

  // One byte at the position, advancing it; -1 at the end. The memory stream's fast path.
  int ReadByte() {
    if (position_ >= 0 && position_ < static_cast<int64_t>(data_->size()))
      return (*data_)[position_++];
    return -1;
  }
  // The byte at the position without advancing; -1 at the end.
  int PeekByte() const {
    if (position_ >= 0 && position_ < static_cast<int64_t>(data_->size()))
      return (*data_)[position_];
    return -1;
  }
  const std::vector<uint8_t>& Bytes() const { return *data_; }
  // The bytes themselves, shared rather than copied: a later Write copies them first, so what is
  // handed out never changes.
  std::shared_ptr<const std::vector<uint8_t>> SharedData() const { return data_; }
  void Clear();

 private:
  std::shared_ptr<std::vector<uint8_t>> data_;
};

// A file on disk. Reads go through a small cache of large blocks read with pread, so the
// many small windows the engine cuts from one file cost one system call per block.
class TFileStream final : public TStream {
 public:
  enum class Mode { Read, Create };
  // Raises EFOpenError when the file cannot be opened or is not a regular file.
  TFileStream(const std::string& path, Mode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  // Raises EWriteError when the bytes cannot all be written.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t GetSize() const override { return size_; }
  ByteView View(int64_t offset) override;

  static constexpr int64_t kBlockSize = 64 * 1024;
  static constexpr int kCachedBlocks = 8;

 private:
  struct Block {
    int64_t index = -1;
    uint64_t lastUse = 0;
    std::shared_ptr<std::vector<uint8_t>> bytes;
  };
  std::shared_ptr<std::vector<uint8_t>> LoadBlock(int64_t index);

  int fd_ = -1;
  int64_t size_ = 0;
  uint64_t useClock_ = 0;
  Block blocks_[kCachedBlocks];
};

}  // namespace vx
