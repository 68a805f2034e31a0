#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/bytes.h"

namespace vx::gfx {

// Writes the whole buffer to a file, replacing it. Raises EFOpenError when the file cannot be
// created and EWriteError when a write or the final flush fails (a full disk included), so a
// failure is never taken for success.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  WriteWholeFile(path, bytes.data(), bytes.size());
}

// A file written piece by piece through a buffer, so a large image never needs a second copy
// in memory. Failures raise as WriteWholeFile's do; a writer destroyed without Close closes
// the file as it stands.
class FileWriter {
 public:
  explicit FileWriter(const std::string& path);
  // Takes over an open descriptor; `path` names the file in failure messages.
  FileWriter(int fd, std::string path);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Write(const uint8_t* data, size_t size);
  // The pieces one after another, written from where they are without a copy.
  void WriteGathered(std::span<const iovec> pieces);
  // Whether the file is a regular one, whose bytes can be written at any offset (not a pipe or
  // a device named as the file).
  bool Seekable() const;
  // The pieces one after another from byte `offset` of a seekable file, whatever was written
  // before; safe to call from several threads at once for parts that do not overlap.
  void WriteGatheredAt(std::span<const iovec> pieces, uint64_t offset) const;
  void Close();

 private:
  void Flush();

  std::string path_;
  int fd_ = -1;
  std::vector<uint8_t> buffer_;
};

// A file written under a temporary name in the folder of its own name and renamed to that name
// once complete, so that a failure part way never leaves a partial file under it (the file
// before, if any, stays until the rename replaces it). A name that is not a regular file (a
// device, a pipe, a symbolic link) is written directly.
class FileUnderTemporaryName {
 public:
  // Reserves the temporary name; raises EFOpenError when nothing can be created in the folder.
  explicit FileUnderTemporaryName(const std::string& path);
  // A file never committed is removed.
  ~FileUnderTemporaryName();
  FileUnderTemporaryName(const FileUnderTemporaryName&) = delete;
  FileUnderTemporaryName& operator=(const FileUnderTemporaryName&) = delete;

  // Where the writer writes.
  const std::string& TemporaryPath() const { return temporary_; }
  // Gives the written file its name; raises EFOpenError when the rename fails.
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  bool committed_ = false;
  bool direct_ = false;
};

// A file with no name yet, made in a folder: written ahead of its turn, it shows nothing in the
// folder until it is named, and one dropped unnamed leaves nothing behind.
class UnnamedFile {
 public:
  // An unnamed file in `folder`, or nullptr where the folder's file system cannot make one.
  static std::unique_ptr<UnnamedFile> Open(const std::string& folder);
  // Takes over a descriptor of such a file.
  explicit UnnamedFile(int fd) : fd_(fd) {}
  ~UnnamedFile();
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  // A writer of the file of its own; `path` names the file in failure messages.
  std::unique_ptr<FileWriter> Writer(const std::string& path) const;
  // The file given the name `path`, replacing a regular file of that name as
  // FileUnderTemporaryName's Commit does. False, with nothing changed, where it cannot be (a name
  // that is not a regular file, another file system, no way to reach the file by its
  // descriptor): the file is then to be written anew under its name.
  bool Name(const std::string& path);

 private:
  int fd_;
};

}  // namespace vx::gfx
