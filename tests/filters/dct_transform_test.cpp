// The vectorised inverse transform against a plain one-line-at-a-time rendering of the same
// integer algorithm: they must agree bit for bit, extreme inputs included.
#include "engine/filters/dct_transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

constexpr int C1 = 4017, S1 = 799, C3 = 3406, S3 = 2276, C6 = 1567, S6 = 3784;
constexpr int R2 = 5793, H2 = 2896;

int W(int v) {
  return static_cast<int16_t>(v);
}

// One row (kRows) or column of the transform, with its short form for lines without AC terms.
template <bool kRows>
void Line(const int p[8], int o[8]) {
  const int sh = kRows ? 8 : 12, rnd = 1 << (sh - 1);
  if ((p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) == 0) {
    const int v = kRows ? (R2 * p[0] + 512) >> 10 : (R2 * p[0] + 8192) >> 14;
    for (int i = 0; i < 8; ++i) o[i] = v;
    return;
  }
  int x0 = W((R2 * p[0] + rnd) >> sh), x1 = W((R2 * p[4] + rnd) >> sh);
  int x2 = W(p[2]), x3 = W(p[6]);
  int x4 = W((H2 * (p[1] - p[7]) + rnd) >> sh), x7 = W((H2 * (p[1] + p[7]) + rnd) >> sh);
  int x5 = kRows ? W(W(p[3]) * 16) : W(p[3]), x6 = kRows ? W(W(p[5]) * 16) : W(p[5]);
  int t = W((x0 + x1 + 1) >> 1);
  x1 = W((x0 - x1 + 1) >> 1), x0 = t;
  t = W((C6 * x2 - S6 * x3 + rnd) >> sh);
  x3 = W((S6 * x2 + C6 * x3 + rnd) >> sh), x2 = t;
  t = W((x4 + x6 + 1) >> 1);
  x6 = W((x4 - x6 + 1) >> 1), x4 = t;
  t = W((x7 + x5 + 1) >> 1);
  x5 = W((x7 - x5 + 1) >> 1), x7 = t;
  t = W((x0 + x3 + 1) >> 1);
  x3 = W((x0 - x3 + 1) >> 1), x0 = t;
  t = W((x1 + x2 + 1) >> 1);
  x2 = W((x1 - x2 + 1) >> 1), x1 = t;
  t = W((C3 * x4 - S3 * x7 + 2048) >> 12);
  x7 = W((S3 * x4 + C3 * x7 + 2048) >> 12), x4 = t;
  t = W((C1 * x5 - S1 * x6 + 2048) >> 12);
  x6 = W((S1 * x5 + C1 * x6 + 2048) >> 12), x5 = t;
  o[0] = x0 + x7, o[7] = x0 - x7, o[1] = x1 + x6, o[6] = x1 - x6;
  o[2] = x2 + x5, o[5] = x2 - x5, o[3] = x3 + x4, o[4] = x3 - x4;
}

// natural[r][c]: coefficient of vertical frequency r, horizontal frequency c.
void Reference(const int natural[64], uint8_t out[64]) {
  int rows[64];
  for (int r = 0; r < 8; ++r) Line<true>(natural + r * 8, rows + r * 8);
  for (int c = 0; c < 8; ++c) {
    int p[8], o[8];
    for (int i = 0; i < 8; ++i) p[i] = rows[i * 8 + c];
    Line<false>(p, o);
    for (int i = 0; i < 8; ++i) out[i * 8 + c] = vx::JpegClamp(((o[i] + 8) >> 4) + 128);
  }
}

TEST(DctTransform, MatchesTheLineByLineAlgorithm) {
  std::mt19937 rng(99);
  for (int round = 0; round < 20000; ++round) {
    int natural[64] = {};
    // Mostly sparse low-frequency blocks as quantised data gives, some dense and extreme.
    const int kind = round % 4;
    const int count = kind == 0 ? 1 : kind == 1 ? 6 : 64;
    const int range = kind == 3 ? 32767 : 1100;
    for (int i = 0; i < count; ++i) {
      const int pos = kind == 1 ? static_cast<int>(rng() % 16) : static_cast<int>(rng() % 64);
      natural[pos] = static_cast<int>(rng() % (2 * range + 1)) - range;
    }
    int32_t stored[64];
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) stored[c * 8 + r] = natural[r * 8 + c];
    }
    uint8_t want[64], got[64];
    Reference(natural, want);
    vx::JpegInverseDct(stored, got, 8);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(got[i], want[i]) << "round " << round << " at " << i;
    }
    bool dcOnly = true;
    for (int i = 1; i < 64; ++i) dcOnly = dcOnly && natural[i] == 0;
    if (dcOnly) {
      EXPECT_EQ(vx::JpegFlatSample(natural[0]), want[0]);
    }
  }
}

TEST(DctTransform, BlockOrderIsColumnMajorZigZag) {
  // Zig-zag indexes 1 and 2 are horizontal frequency 1 and vertical frequency 1.
  EXPECT_EQ(vx::kJpegBlockOrder[0], 0);
  EXPECT_EQ(vx::kJpegBlockOrder[1], 8);
  EXPECT_EQ(vx::kJpegBlockOrder[2], 1);
  EXPECT_EQ(vx::kJpegBlockOrder[63], 63);
  bool seen[64] = {};
  for (int k = 0; k < 64; ++k) seen[vx::kJpegBlockOrder[k]] = true;
  for (bool s : seen) EXPECT_TRUE(s);
}

}  // namespace
