#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// RC4 as published: the cipher of the standard security handler.
struct TvxRC4State {
  uint8_t s[256];
  uint8_t i;
  uint8_t j;
};

// Runs the key schedule; a key of fewer than 1 or more than 256 bytes raises ExInvalidKeyLen.
void RC4Init(TvxRC4State& state, const uint8_t* key, int keyLength);
// XORs `count` bytes with the keystream, continuing where the last call stopped; `input` and
// `output` may be the same buffer. Returns count.
size_t RC4Crypt(TvxRC4State& state, const uint8_t* input, size_t count, uint8_t* output);

// One key schedule followed by one pass, in place.
void RC4(const uint8_t* key, int keyLength, uint8_t* data, size_t count);

}  // namespace vx
