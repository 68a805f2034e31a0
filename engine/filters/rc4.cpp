/*
 * Implements the RC4 cipher. RC4Init builds the 256-byte permutation from the key. RC4Crypt
 * advances the two indices stored in the state, so successive calls continue one keystream. RC4
 * applies a fresh key to one buffer in place and wipes the state.
 */
#include "engine/filters/rc4.h"

#include <utility>

#include "engine/base/exceptions.h"
#include "engine/filters/secure_wipe.h"

namespace vx {

void RC4Init(TvxRC4State& state, const uint8_t* key, int keyLength) {
  if (keyLength < 1 || keyLength > 256) throw ExInvalidKeyLen();
  for (int k = 0; k < 256; ++k) state.s[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (int k = 0, n = 0; k < 256; ++k) {
    // The key index cycles, so a short key repeats across the 256 steps.
    j = static_cast<uint8_t>(j + state.s[k] + key[n]);
    std::swap(state.s[k], state.s[j]);
    if (++n == keyLength) n = 0;
  }
  state.i = 0;
  state.j = 0;
}

size_t RC4Crypt(TvxRC4State& state, const uint8_t* input, size_t count, uint8_t* output) {
  uint8_t i = state.i, j = state.j;
  uint8_t* s = state.s;
  for (size_t k = 0; k < count; ++k) {
    i = static_cast<uint8_t>(i + 1);
    const uint8_t si = s[i];
    j = static_cast<uint8_t>(j + si);
    const uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    // Each input byte is read before its output byte is written, so the buffers may be the same.
    output[k] = input[k] ^ s[static_cast<uint8_t>(si + sj)];
  }
  state.i = i;
  state.j = j;
  return count;
}

void RC4(const uint8_t* key, int keyLength, uint8_t* data, size_t count) {
  TvxRC4State state;
  RC4Init(state, key, keyLength);
  RC4Crypt(state, data, count, data);
  SecureWipe(&state, sizeof state);
}

}  // namespace vx
