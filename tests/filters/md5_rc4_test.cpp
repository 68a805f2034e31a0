/*
 * Checks the MD5 digest and RC4 keystream functions against fixed vectors, and checks that feeding
 * them in pieces matches one call over the whole input. Hex and Unhex convert between bytes and
 * lowercase hex text, so digests and keystream blocks are compared as strings that print readably
 * when they differ. The MD5 tests compare the one-shot MD5 call with the MD5Init, MD5Update and
 * MD5Final sequence on one context. The RC4 tests compare the one-shot RC4 call with RC4Init
 * followed by repeated RC4Crypt calls on one state, then check the key lengths RC4Init accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/exceptions.h"
#include "engine/filters/md5.h"
#include "engine/filters/rc4.h"

namespace vx {
namespace {

// Each byte becomes two characters, high nibble first, so the byte 0xAB gives "ab" and the result
// is always 2n characters long.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Reads the text two characters at a time as base-16 bytes; an odd trailing character is dropped
// because the loop needs i + 1 inside the string.
std::vector<uint8_t> Unhex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Gives a byte view of the string's own buffer, valid only while that string lives and is not
// changed.
const uint8_t* Data(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// The test suite of RFC 1321.
TEST(MD5, Rfc1321Vectors) {
  // Each pair holds an input text and its expected digest in lowercase hex; the empty input checks
  // that zero bytes still give a full 16-byte digest.
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456"
       "7890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) {
    const TvxMD5Digest d = MD5(Data(text), text.size());
    EXPECT_EQ(Hex(d.data(), d.size()), digest) << '"' << text << '"';
  }
}

// Pieces of every size across the 64-byte block and the 56-byte padding boundaries give the
// digest of the whole.
TEST(MD5, UpdatesInPiecesEqualOneUpdate) {
  std::string text;
  // A fixed, non-constant 300-byte pattern, long enough for the longest length tested.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7 + 3);
  // The lengths sit around 56, where padding stops fitting in the same block, around 64 and 120 to
  // 128 for the second block, and 300 spans several blocks.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const TvxMD5Digest whole = MD5(Data(text), length);
    // Piece 1 feeds byte by byte, 3 and 17 leave remainders that straddle block edges, and 64
    // matches the block size exactly.
    for (size_t piece : {1u, 3u, 17u, 64u}) {
      TvxMD5Context context;
      MD5Init(context);
      // The last piece is shortened by std::min; length 55 with piece 17 gives pieces of 17, 17,
      // 17 and 4.
      for (size_t at = 0; at < length; at += piece)
        MD5Update(context, Data(text) + at, std::min(piece, length - at));
      TvxMD5Digest d;
      MD5Final(d, context);
      EXPECT_EQ(d, whole) << "length " << length << " piece " << piece;
    }
  }
}

// RFC 6229 keystreams (40-bit and 128-bit keys) at offsets from the start to 4096.
TEST(RC4, Rfc6229Keystreams) {
  struct Case {
    const char* key;
    std::vector<std::pair<size_t, const char*>> blocks;
  };
  const Case cases[] = {
      {"0102030405",
       {{0, "b2396305f03dc027ccc3524a0a1118a8"},
        {16, "6982944f18fc82d589c403a47a0d0919"},
        {240, "28cb1132c96ce286421dcaadb8b69eae"},
        {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {1520, "3294f744d8f9790507e70f62e5bbceea"},
        {4080, "068326a2118416d21f9d04b2cd1ca050"},
        {4096, "ff25b58995996707e51fbdf08b34d875"}}},
      {"0102030405060708090a0b0c0d0e0f10",
       {{0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {240, "065902e4b620f6cc36c8589f66432f2b"},
        {256, "d39d566bc6bce3010768151549f3873f"},
        {1520, "b40110c4190b5622a96116b0017ed297"},
        {4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
        {4096, "a36a4c301ae8ac13610ccbc12256cacc"}}},
      {"c109163908ebe51debb46227c6cc8b37",
       {{0, "87365e1280fe66950a5768e6bfdeec9b"},
        {16, "0457bf96e1c8c52ff33fc0adec288346"},
        {4096, "f1a8534b2e485845c675b5796e8c711e"}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> key = Unhex(c.key);
    // In one pass, and continued over calls of odd sizes.
    std::vector<uint8_t> one(4112, 0), pieces(4112, 0);
    // The buffer holds zeros, so the enciphered output is the keystream itself.
    RC4(key.data(), static_cast<int>(key.size()), one.data(), one.size());
    TvxRC4State state;
    RC4Init(state, key.data(), static_cast<int>(key.size()));
    // Steps of 37 do not divide 4112 (111 × 37 = 4107), so most calls start inside a previous
    // call's keystream and the last call gets 5 bytes; input and output share one pointer.
    for (size_t at = 0; at < pieces.size(); at += 37)
      RC4Crypt(state, pieces.data() + at, std::min<size_t>(37, pieces.size() - at),
               pieces.data() + at);
    EXPECT_EQ(one, pieces) << c.key;
    // The 4112 bytes cover the last checked block at offset 4096 plus its 16 bytes.
    for (const auto& [offset, hex] : c.blocks)
      EXPECT_EQ(Hex(one.data() + offset, 16), hex) << c.key << " at " << offset;
  }
}

// Accepted key lengths run from 1 to 256 bytes; the buffer has 257 bytes so even the 257 case
// points at real memory.
TEST(RC4, KeyLengthOutsideOneTo256Raises) {
  std::vector<uint8_t> key(257, 1);
  TvxRC4State state;
  EXPECT_THROW(RC4Init(state, key.data(), 0), ExInvalidKeyLen);
  EXPECT_THROW(RC4Init(state, key.data(), 257), ExInvalidKeyLen);
  EXPECT_NO_THROW(RC4Init(state, key.data(), 1));
  EXPECT_NO_THROW(RC4Init(state, key.data(), 256));
}

}  // namespace
}  // namespace vx
