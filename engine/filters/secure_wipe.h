#pragma once

#include <cstddef>

namespace vx {

// Overwrites key material and passwords with zeros in a way the compiler may not drop.
inline void SecureWipe(void* data, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size--) *p++ = 0;
}

}  // namespace vx
