#pragma once

#include <cstdint>
#include <vector>

namespace vx {

// An owned run of bytes: file contents, encoded images, decoded stream data.
using Bytes = std::vector<uint8_t>;

}  // namespace vx
