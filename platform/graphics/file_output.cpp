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

FileWriter::FileWriter(int fd, std::string path) : path_(std::move(path)), fd_(fd) {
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

namespace {

// A name beside `path` for the file to take before it is renamed to `path`: in the same folder,
// so that the rename stays within one file system.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<uint32_t> counter{0};
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// Whether something other than a regular file has that name (a device, a pipe, a link the user
// named), which is written through as it is, never swapped for a new file.
bool NamesOtherThanAFile(const std::string& path) {
  struct stat existing;
  return ::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
}

}  // namespace

FileUnderTemporaryName::FileUnderTemporaryName(const std::string& path) : path_(path) {
  // Only a regular file (or none) is replaced by the rename: a device, a pipe or a link the user
  // named is written through as it is, never swapped for a new file.
  if (NamesOtherThanAFile(path)) {
    temporary_ = path;
    direct_ = true;
    return;
  }
  // Beside the file, so that the rename stays within one file system; made with the mode the
  // file itself would get, then reopened by the writer.
  for (int attempt = 0;; ++attempt) {
    std::string name = TemporaryNameFor(path);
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

std::unique_ptr<UnnamedFile> UnnamedFile::Open(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  try {
    return std::make_unique<UnnamedFile>(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
}

UnnamedFile::~UnnamedFile() {
  ::close(fd_);
}

std::unique_ptr<FileWriter> UnnamedFile::Writer(const std::string& path) const {
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  return std::make_unique<FileWriter>(fd, path);
}

bool UnnamedFile::Name(const std::string& path) {
  if (NamesOtherThanAFile(path)) return false;
  // Linked under a name of its own first: a link never replaces a file, a rename does.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryNameFor(path);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
  }
  return false;
}

}  // namespace vx::gfx
