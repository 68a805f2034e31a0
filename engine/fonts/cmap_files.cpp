/*
 * Keeps CMap file access to plain names inside known folders and to bounded reads of regular
 * files. IsSafeCMapFileName checks a name before it is joined to a folder. ReadRegularFile opens
 * without blocking and checks the file's type and size on the open descriptor before reading it.
 * CMapFolders gives the search order, adding the program's own folder, which is found once through
 * /proc/self/exe.
 */
#include "engine/fonts/cmap_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace vx {

bool IsSafeCMapFileName(std::string_view name) {
  // A leading dot is refused, which excludes "." and "..".
  if (name.empty() || name.size() > 255 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait; it is refused below anyway.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  // Type and size are checked on the open descriptor, so the file that is read is the file that
  // was checked.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<uint64_t>(st.st_size) <= maxBytes) {
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    bool failed = false;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      // A read that a signal interrupts is retried. End of data stops the loop early, while an
      // error fails the whole read.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = n < 0;
        break;
      }
      got += static_cast<size_t>(n);
    }
    // A file that shrank while being read gives what it held.
    data.resize(got);
    if (!failed) out = std::move(data);
  }
  ::close(fd);
  return out;
}

const std::string& ProgramCMapFolder() {
  // Computed once, on the first call. Where /proc/self/exe cannot be read, the folder is empty and
  // is left out.
  static const std::string folder = [] {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::string();
    return (exe.parent_path() / "CMAPS").string() + "/";
  }();
  return folder;
}

std::vector<std::string> CMapFolders(const std::string& documentFolder) {
  std::vector<std::string> folders;
  if (!documentFolder.empty()) folders.push_back(documentFolder);
  const std::string& program = ProgramCMapFolder();
  // Added only when it differs as a string from the document's folder, so the same folder spelled
  // another way is searched twice.
  if (!program.empty() && program != documentFolder) folders.push_back(program);
  return folders;
}

}  // namespace vx
