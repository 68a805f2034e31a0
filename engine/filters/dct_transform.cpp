#include "engine/filters/dct_transform.h"

#include <array>
#include <cstring>

namespace vx {

const uint8_t kJpegNaturalOrder[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

namespace {

// Loeffler-Ligtenberg-Moschytz factorisation with 12-bit fixed-point constants. Intermediate
// values are kept to 16 bits as the transform was designed; valid data never exceeds them.
constexpr int C1 = 4017, S1 = 799, C3 = 3406, S3 = 2276, C6 = 1567, S6 = 3784;
constexpr int R2 = 5793, H2 = 2896;

inline int W(int v) {
  return static_cast<int16_t>(v);
}

// The butterfly shared by both passes on inputs p0..p7; kRows selects the row pass (8 bits of
// fraction, odd inputs scaled by 16) or the column pass (12 bits).
template <bool kRows>
inline void Butterfly(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int o[8]) {
  constexpr int sh = kRows ? 8 : 12;
  constexpr int rnd = 1 << (sh - 1);
  int x0 = W((R2 * p0 + rnd) >> sh);
  int x1 = W((R2 * p4 + rnd) >> sh);
  int x2 = W(p2);
  int x3 = W(p6);
  int x4 = W((H2 * (p1 - p7) + rnd) >> sh);
  int x7 = W((H2 * (p1 + p7) + rnd) >> sh);
  int x5 = kRows ? W(W(p3) * 16) : W(p3);
  int x6 = kRows ? W(W(p5) * 16) : W(p5);
  int t;
  t = W((x0 + x1 + 1) >> 1);
  x1 = W((x0 - x1 + 1) >> 1);
  x0 = t;
  t = W((C6 * x2 - S6 * x3 + rnd) >> sh);
  x3 = W((S6 * x2 + C6 * x3 + rnd) >> sh);
  x2 = t;
  t = W((x4 + x6 + 1) >> 1);
  x6 = W((x4 - x6 + 1) >> 1);
  x4 = t;
  t = W((x7 + x5 + 1) >> 1);
  x5 = W((x7 - x5 + 1) >> 1);
  x7 = t;
  t = W((x0 + x3 + 1) >> 1);
  x3 = W((x0 - x3 + 1) >> 1);
  x0 = t;
  t = W((x1 + x2 + 1) >> 1);
  x2 = W((x1 - x2 + 1) >> 1);
  x1 = t;
  t = W((C3 * x4 - S3 * x7 + 2048) >> 12);
  x7 = W((S3 * x4 + C3 * x7 + 2048) >> 12);
  x4 = t;
  t = W((C1 * x5 - S1 * x6 + 2048) >> 12);
  x6 = W((S1 * x5 + C1 * x6 + 2048) >> 12);
  x5 = t;
  o[0] = x0 + x7;
  o[7] = x0 - x7;
  o[1] = x1 + x6;
  o[6] = x1 - x6;
  o[2] = x2 + x5;
  o[5] = x2 - x5;
  o[3] = x3 + x4;
  o[4] = x3 - x4;
}

inline uint8_t FinalSample(int r) {
  return JpegClamp(((r + 8) >> 4) + 128);
}

}  // namespace

uint8_t JpegFlatSample(int32_t dc) {
  const int t = (R2 * dc + 512) >> 10;
  const int u = (R2 * t + 8192) >> 14;
  return FinalSample(u);
}

// Rows first, then columns. Quantised blocks rarely have energy in their lower rows, so the row
// pass runs row by row with the short form for rows without AC terms; the column pass works on
// all eight columns at once (lane c reads the row outputs contiguously), which vectorises.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Eight 32-bit lanes fill one AVX2 register; other processors take the portable build.
__attribute__((target_clones("avx2", "default")))
#endif
void JpegInverseDct(const int32_t in[64], uint8_t* out, ptrdiff_t stride, unsigned rowMask) {
  alignas(32) int rows[64] = {};  // rows[r * 8 + j]: output j of row r
  for (int r = 0; r < 8; ++r) {
    if (!(rowMask & (1u << r))) continue;  // an all-zero row transforms to zeros
    const int32_t* p = in + r * 8;
    int* o = rows + r * 8;
    if ((p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) == 0) {
      const int v = (R2 * p[0] + 512) >> 10;
      for (int i = 0; i < 8; ++i) o[i] = v;
    } else {
      Butterfly<true>(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], o);
    }
  }
  if ((rowMask & 0xFE) == 0) {
    // Only the first row: every column takes the short form, so all rows are alike.
    uint8_t line[8];
    for (int c = 0; c < 8; ++c) line[c] = FinalSample((R2 * rows[c] + 8192) >> 14);
    for (int i = 0; i < 8; ++i) std::memcpy(out + i * stride, line, 8);
    return;
  }
  alignas(32) int result[64];  // result[i * 8 + c]: sample of row i, column c
  for (int c = 0; c < 8; ++c) {
    const int p0 = rows[c], p1 = rows[8 + c], p2 = rows[16 + c], p3 = rows[24 + c];
    const int p4 = rows[32 + c], p5 = rows[40 + c], p6 = rows[48 + c], p7 = rows[56 + c];
    int o[8];
    Butterfly<false>(p0, p1, p2, p3, p4, p5, p6, p7, o);
    const bool flat = (p1 | p2 | p3 | p4 | p5 | p6 | p7) == 0;
    const int f = (R2 * p0 + 8192) >> 14;
    for (int i = 0; i < 8; ++i) result[i * 8 + c] = flat ? f : o[i];
  }
  for (int i = 0; i < 8; ++i) {
    for (int c = 0; c < 8; ++c) out[i * stride + c] = FinalSample(result[i * 8 + c]);
  }
}

namespace {

// The colour transform as table look-ups: for 8-bit Y the fixed-point sums split exactly into
// Y plus a chroma term, so each term is computed once per chroma value.
struct YccTables {
  std::array<int32_t, 256> r, b, cbG, crG;
  std::array<uint8_t, 768> clip;  // v clamped to 0..255 is clip[v + 256]
  YccTables() {
    for (int i = 0; i < 256; ++i) {
      const int d = i - 128;
      r[i] = (91881 * d + 32768) >> 16;
      b[i] = (116130 * d + 32768) >> 16;
      cbG[i] = -22553 * d + 32768;
      crG[i] = -46802 * d;
    }
    for (int v = 0; v < 768; ++v) clip[v] = JpegClamp(v - 256);
  }
};

const YccTables kYcc;

}  // namespace

void JpegYccToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* k,
                  uint8_t* out, int count) {
  const uint8_t* clip = kYcc.clip.data() + 256;
  if (!k) {
    for (int x = 0; x < count; ++x, out += 3) {
      const int yy = y[x], u = cb[x], v = cr[x];
      out[0] = clip[yy + kYcc.r[v]];
      out[1] = clip[yy + ((kYcc.cbG[u] + kYcc.crG[v]) >> 16)];
      out[2] = clip[yy + kYcc.b[u]];
    }
    return;
  }
  for (int x = 0; x < count; ++x, out += 4) {
    const int yy = y[x], u = cb[x], v = cr[x];
    out[0] = static_cast<uint8_t>(255 - clip[yy + kYcc.r[v]]);
    out[1] = static_cast<uint8_t>(255 - clip[yy + ((kYcc.cbG[u] + kYcc.crG[v]) >> 16)]);
    out[2] = static_cast<uint8_t>(255 - clip[yy + kYcc.b[u]]);
    out[3] = k[x];
  }
}

}  // namespace vx
