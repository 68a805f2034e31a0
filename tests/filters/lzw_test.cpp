#include "engine/filters/lzw.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "engine/base/exceptions.h"
#include "support/filter_fixtures.h"

namespace vx {
namespace {

using vxtest::BytesStream;
using vxtest::ReadWith;

Bytes Decode(const Bytes& data, int earlyChange = 1, int mode = 0) {
  TvxLZWStream s(BytesStream(data), 1, 1, 1, 8, earlyChange);
  s.Reset();
  return ReadWith(s, mode);
}

// Codes packed most significant bit first at the given widths.
Bytes Pack(const std::vector<std::pair<int, int>>& codes) {
  Bytes out;
  uint64_t acc = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    acc = acc << width | static_cast<uint64_t>(code);
    for (n += width; n >= 8; n -= 8) out.push_back(static_cast<uint8_t>(acc >> (n - 8)));
  }
  if (n) out.push_back(static_cast<uint8_t>(acc << (8 - n)));
  return out;
}

// A plain LZW encoder; `clearWhenFull` false lets the table fill up and stay full.
Bytes Encode(const Bytes& data, int early, bool clearWhenFull) {
  std::vector<std::pair<int, int>> codes;
  std::unordered_map<uint32_t, int> table;  // (prefix code, byte) -> code
  int next = 258, width = 9;
  auto clear = [&] {
    table.clear();
    next = 258;
    width = 9;
  };
  codes.push_back({256, 9});
  int w = -1;
  for (uint8_t b : data) {
    if (w < 0) {
      w = b;
      continue;
    }
    const uint32_t key = static_cast<uint32_t>(w) << 8 | b;
    if (auto it = table.find(key); it != table.end()) {
      w = it->second;
      continue;
    }
    codes.push_back({w, width});
    if (next < 4096) {
      table[key] = next++;
      if (next + early == 4096 && clearWhenFull) {
        codes.push_back({256, width});
        clear();
      } else if (next + early == 513 || next + early == 1025 || next + early == 2049) {
        // The decoder adds this entry one code later and widens one code later.
        ++width;
      }
    }
    w = b;
  }
  if (w >= 0) {
    codes.push_back({w, width});
    // The decoder adds an entry on this code too, and may widen before it reads 257.
    if (next < 4096 && (++next + early == 513 || next + early == 1025 || next + early == 2049))
      ++width;
  }
  codes.push_back({257, width});
  return Pack(codes);
}

Bytes Noise(size_t n, unsigned seed, int alphabet) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng() % alphabet);
  return b;
}

TEST(LZWDecode, TiffcpStripsAndEarlyChangeFixtures) {
  vxtest::CheckCases(
      "lzw", 6,
      [](const vxtest::FilterCase& c, StreamRef src) {
        const int early = c.numbers.size() > 4 ? c.numbers[4] : 1;
        return MakeRef<TvxLZWStream>(src, c.numbers[0], c.numbers[1], c.numbers[2], c.numbers[3],
                                     early);
      },
      5);
}

TEST(LZWDecode, CodesAndTableLimits) {
  // With or without a leading clear code; 257 ends the data.
  EXPECT_EQ(Decode(Pack({{65, 9}, {66, 9}, {257, 9}, {67, 9}})), (Bytes{65, 66}));
  EXPECT_EQ(Decode(Pack({{256, 9}, {65, 9}, {66, 9}, {257, 9}})), (Bytes{65, 66}));
  // The next code repeats the previous sequence plus its first byte.
  EXPECT_EQ(Decode(Pack({{256, 9}, {65, 9}, {258, 9}, {259, 9}, {257, 9}})),
            (Bytes{65, 65, 65, 65, 65, 65}));
  // A code beyond the next one ends the data; so does the next code right after a clear.
  EXPECT_EQ(Decode(Pack({{65, 9}, {300, 9}, {66, 9}})), (Bytes{65}));
  EXPECT_EQ(Decode(Pack({{256, 9}, {258, 9}})), Bytes{});
  EXPECT_EQ(Decode({}), Bytes{});

  for (int early : {0, 1}) {
    SCOPED_TRACE(early);
    for (bool clear : {true, false}) {
      for (int alphabet : {2, 7, 256}) {
        const Bytes data = Noise(40000, alphabet, alphabet);
        EXPECT_EQ(Decode(Encode(data, early, clear), early, alphabet % 4), data);
      }
    }
    // Widths switch exactly where the chosen EarlyChange says: the other setting misreads.
    const Bytes data = Noise(3000, 3, 256);
    EXPECT_NE(Decode(Encode(data, early, true), 1 - early), data);
  }
}

TEST(LZWDecode, MissingSourceRaises) {
  TvxLZWStream s(nullptr, 1, 1, 1, 8, 1);
  EXPECT_THROW(s.Reset(), StreamExceptions::ExInvalidStream);
  EXPECT_EQ(s.GetKind(), skLZW);
  EXPECT_EQ(s.EncodeTo(nullptr, 10), 0);
}

}  // namespace
}  // namespace vx
