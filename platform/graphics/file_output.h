#pragma once

#include <cstdint>
#include <string>

#include "engine/base/bytes.h"

namespace vx::gfx {

// Writes the whole buffer to a file, replacing it. Raises EFOpenError when the file cannot be
// created and EWriteError when a write or the final flush fails (a full disk included), so a
// failure is never taken for success.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace vx::gfx
