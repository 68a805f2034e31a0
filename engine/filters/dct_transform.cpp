#include "engine/filters/dct_transform.h"

#include <array>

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

// One row or column. `shift`/`round` select the stage: the rows work at 8 bits of fraction,
// the columns at 12.
template <bool kRows>
inline void Idct1D(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int* o) {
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

void JpegInverseDct(const int32_t in[64], uint8_t* out, ptrdiff_t stride) {
  int tmp[64];
  for (int r = 0; r < 8; ++r) {
    const int32_t* p = in + r * 8;
    int* o = tmp + r * 8;
    if ((p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) == 0) {
      const int v = (R2 * p[0] + 512) >> 10;
      for (int i = 0; i < 8; ++i) o[i] = v;
      continue;
    }
    Idct1D<true>(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], o);
  }
  for (int c = 0; c < 8; ++c) {
    const int* p = tmp + c;
    int o[8];
    if ((p[8] | p[16] | p[24] | p[32] | p[40] | p[48] | p[56]) == 0) {
      const int v = (R2 * p[0] + 8192) >> 14;
      for (int i = 0; i < 8; ++i) o[i] = v;
    } else {
      Idct1D<false>(p[0], p[8], p[16], p[24], p[32], p[40], p[48], p[56], o);
    }
    for (int i = 0; i < 8; ++i) out[i * stride + c] = FinalSample(o[i]);
  }
}

namespace {

struct YccTables {
  std::array<int32_t, 256> crR, cbB, cbG, crG;
  YccTables() {
    for (int i = 0; i < 256; ++i) {
      const int d = i - 128;
      crR[i] = 91881 * d + 32768;
      cbB[i] = 116130 * d + 32768;
      cbG[i] = -22553 * d;
      crG[i] = -46802 * d + 32768;
    }
  }
};

const YccTables kYcc;

}  // namespace

void JpegYccToRgb(uint8_t* px, int count, int components) {
  const bool inverted = components == 4;
  for (int i = 0; i < count; ++i, px += components) {
    const int y = px[0] << 16;
    const int cb = px[1];
    const int cr = px[2];
    int r = JpegClamp((y + kYcc.crR[cr]) >> 16);
    int g = JpegClamp((y + kYcc.cbG[cb] + kYcc.crG[cr]) >> 16);
    int b = JpegClamp((y + kYcc.cbB[cb]) >> 16);
    if (inverted) {
      r = 255 - r;
      g = 255 - g;
      b = 255 - b;
    }
    px[0] = static_cast<uint8_t>(r);
    px[1] = static_cast<uint8_t>(g);
    px[2] = static_cast<uint8_t>(b);
  }
}

}  // namespace vx
