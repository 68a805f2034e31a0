/*
 * Computes MD5 digests. A context carries the running state, the bit count and a partial 64-byte
 * block. MD5Update collects bytes into blocks and runs MD5Transform on each full one. MD5Final
 * pads, appends the bit count, writes the state as the digest and wipes the context. Use MD5Init,
 * then any number of MD5Update calls, then one MD5Final, with a new MD5Init before reuse. MD5 does
 * that sequence for a single buffer.
 */
#include "engine/filters/md5.h"

#include <cstring>

#include "engine/filters/secure_wipe.h"

namespace vx {
namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The rotation amounts repeat in groups of four within each 16-step round.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Little-endian load, independent of the host's byte order.
uint32_t LoadLE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void MD5Init(TvxMD5Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  context.bitCount = 0;
}

void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // i >> 4 selects one of four rounds, and each round reads the message words in its own order.
    // Example: step 17 falls in round 1 and reads word (85 + 1) & 15 = 6.
    switch (i >> 4) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        g = (5 * i + 1) & 15;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
        break;
    }
    const uint32_t rotated = RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    // The four registers shift by one place, and the new b takes the rotated sum.
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5Update(TvxMD5Context& context, const uint8_t* data, size_t length) {
  if (length == 0) return;  // an empty buffer may come without storage
  // Bytes waiting in the buffer equal the bytes hashed so far modulo 64. Example: after 70 bytes,
  // bitCount is 560, 560 >> 3 = 70 and 70 & 63 = 6.
  size_t used = static_cast<size_t>((context.bitCount >> 3) & 63);
  // The count is raised before any early return, so it covers every byte given.
  context.bitCount += static_cast<uint64_t>(length) << 3;
  if (used > 0) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(context.buffer + used, data, take);
    used += take;
    data += take;
    length -= take;
    // The block is still incomplete and waits for more data.
    if (used < 64) return;
    MD5Transform(context.state, context.buffer);
  }
  // Full blocks are hashed straight from the caller's data without copying.
  for (; length >= 64; data += 64, length -= 64) MD5Transform(context.state, data);
  if (length > 0) std::memcpy(context.buffer, data, length);
}

void MD5Final(TvxMD5Digest& digest, TvxMD5Context& context) {
  uint8_t lengthBytes[8];
  // The length is taken before padding, because the padding's MD5Update raises bitCount.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(context.bitCount >> (8 * i));
  static const uint8_t kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>((context.bitCount >> 3) & 63);
  // Pads with 0x80 and zeros until the byte count modulo 64 is 56. Example: 10 buffered bytes take
  // 46 padding bytes. 60 buffered bytes take 60, which spills into one more block.
  MD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  // The eight length bytes fill the last block exactly, so it is hashed and the buffer ends empty.
  MD5Update(context, lengthBytes, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k)
      digest[4 * i + k] = static_cast<uint8_t>(context.state[i] >> (8 * k));
  SecureWipe(&context, sizeof context);
}

TvxMD5Digest MD5(const uint8_t* data, size_t length) {
  TvxMD5Context context;
  MD5Init(context);
  MD5Update(context, data, length);
  TvxMD5Digest digest;
  MD5Final(digest, context);
  return digest;
}

}  // namespace vx
