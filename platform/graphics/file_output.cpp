#include "platform/graphics/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/exceptions.h"

namespace vx::gfx {

namespace {
constexpr size_t kWriteBuffer = size_t{1} << 20;

int OpenForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  return fd;
}

void WriteAll(int fd, const std::string& path, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      throw EWriteError("Error writing \"" + path + "\". " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
}

// Delayed allocation failures (quota, full disk on some file systems) surface at close.
void CloseWritten(int fd, const std::string& path) {
  if (::close(fd) != 0)
    throw EWriteError("Error writing \"" + path + "\". " + std::strerror(errno));
}
}  // namespace

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = OpenForWriting(path);
  try {
    WriteAll(fd, path, data, size);
  } catch (...) {
    ::close(fd);
    throw;
  }
  CloseWritten(fd, path);
}

FileWriter::FileWriter(const std::string& path) : path_(path), fd_(OpenForWriting(path)) {
  buffer_.reserve(kWriteBuffer);
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWriter::Flush() {
  if (buffer_.empty()) return;
  WriteAll(fd_, path_, buffer_.data(), buffer_.size());
  buffer_.clear();
}

void FileWriter::Write(const uint8_t* data, size_t size) {
  if (fd_ < 0) throw EWriteError("Error writing \"" + path_ + "\". The file is closed");
  if (buffer_.size() + size > kWriteBuffer) Flush();
  if (size >= kWriteBuffer) {
    WriteAll(fd_, path_, data, size);
    return;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

namespace {

// The pieces written in turn, at the file's position (offset < 0) or from `offset`, whatever
// short writes the system makes.
void WriteVectors(int fd, const std::string& path, std::span<const iovec> pieces, int64_t offset) {
  std::vector<iovec> left(pieces.begin(), pieces.end());
  size_t first = 0;
  while (first < left.size() && left[first].iov_len == 0) ++first;
  while (first < left.size()) {
    const int count = int(std::min<size_t>(left.size() - first, IOV_MAX));
    const ssize_t n = offset < 0 ? ::writev(fd, left.data() + first, count)
                                 : ::pwritev(fd, left.data() + first, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      throw EWriteError("Error writing \"" + path + "\". " + std::strerror(err));
    }
    if (offset >= 0) offset += n;
    // What a short write left: whole pieces passed, then part of the next.
    for (size_t done = size_t(n); done > 0;) {
      iovec& piece = left[first];
      const size_t used = std::min(done, piece.iov_len);
      piece.iov_base = static_cast<uint8_t*>(piece.iov_base) + used;
      piece.iov_len -= used;
      done -= used;
      if (piece.iov_len == 0) ++first;
    }
    while (first < left.size() && left[first].iov_len == 0) ++first;
  }
}

}  // namespace

void FileWriter::WriteGathered(std::span<const iovec> pieces) {
  if (fd_ < 0) throw EWriteError("Error writing \"" + path_ + "\". The file is closed");
  Flush();
  WriteVectors(fd_, path_, pieces, -1);
}

bool FileWriter::Seekable() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

void FileWriter::WriteGatheredAt(std::span<const iovec> pieces, uint64_t offset) const {
  if (fd_ < 0) throw EWriteError("Error writing \"" + path_ + "\". The file is closed");
  WriteVectors(fd_, path_, pieces, int64_t(offset));
}

void FileWriter::Close() {
  if (fd_ < 0) return;
  Flush();
  const int fd = fd_;
  fd_ = -1;
  CloseWritten(fd, path_);
}

FileUnderTemporaryName::FileUnderTemporaryName(const std::string& path) : path_(path) {
  // Only a regular file (or none) is replaced by the rename: a device, a pipe or a link the user
  // named is written through as it is, never swapped for a new file.
  struct stat existing;
  if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    temporary_ = path;
    direct_ = true;
    return;
  }
  // Beside the file, so that the rename stays within one file system; made with the mode the
  // file itself would get, then reopened by the writer.
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0;; ++attempt) {
    std::string name =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      temporary_ = std::move(name);
      return;
    }
    if (errno != EEXIST || attempt >= 100)
      throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  }
}

FileUnderTemporaryName::~FileUnderTemporaryName() {
  if (!committed_ && !direct_) ::unlink(temporary_.c_str());
}

void FileUnderTemporaryName::Commit() {
  if (committed_) return;
  if (direct_) {
    committed_ = true;
    return;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
    throw EFOpenError("Cannot create file \"" + path_ + "\". " + std::strerror(errno));
  committed_ = true;
}

}  // namespace vx::gfx
