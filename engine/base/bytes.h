#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vx {

// An owned run of bytes: file contents, encoded images, decoded stream data.
using Bytes = std::vector<uint8_t>;

// Bytes held by several owners and changed by none (a font program, say): one buffer, however
// many hold it.
using SharedBytes = std::shared_ptr<const Bytes>;

}  // namespace vx
