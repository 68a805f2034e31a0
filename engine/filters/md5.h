#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vx {

// MD5 as published in RFC 1321; the security handler derives every key with it.
struct TvxMD5Context {
  uint32_t state[4];
  uint64_t bitCount;
  uint8_t buffer[64];
};

using TvxMD5Digest = std::array<uint8_t, 16>;

void MD5Init(TvxMD5Context& context);
void MD5Update(TvxMD5Context& context, const uint8_t* data, size_t length);
// Writes the digest and clears the context, which holds what was hashed.
void MD5Final(TvxMD5Digest& digest, TvxMD5Context& context);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

inline uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// The digest of one buffer.
TvxMD5Digest MD5(const uint8_t* data, size_t length);

}  // namespace vx
