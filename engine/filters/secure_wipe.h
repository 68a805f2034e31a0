#pragma once

#include <string.h>

#include <cstddef>

namespace vx {

// Overwrites key material and passwords with zeros in a way the compiler may not drop.
inline void SecureWipe(void* data, size_t size) {
  explicit_bzero(data, size);
}

}  // namespace vx
