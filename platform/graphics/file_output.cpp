#include "platform/graphics/file_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/exceptions.h"

namespace vx::gfx {

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      throw EWriteError("Error writing \"" + path + "\". " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  // Delayed allocation failures (quota, full disk on some file systems) surface at close.
  if (::close(fd) != 0)
    throw EWriteError("Error writing \"" + path + "\". " + std::strerror(errno));
}

}  // namespace vx::gfx
