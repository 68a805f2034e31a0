#include "engine/filters/dct_transform.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx {

// Zig-zag index to column-major position (horizontal frequency * 8 + vertical frequency).
const uint8_t kJpegBlockOrder[64 + 16] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12,
    5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36,
    43, 50, 57, 58, 51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54,
    61, 62, 55, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

namespace {

// Loeffler-Ligtenberg-Moschytz factorisation with 12-bit fixed-point constants. Intermediate
// values are kept to 16 bits as the transform was designed; valid data never exceeds them.
constexpr int C1 = 4017, S1 = 799, C3 = 3406, S3 = 2276, C6 = 1567, S6 = 3784;
constexpr int R2 = 5793, H2 = 2896;

// Eight 32-bit lanes: one pass transforms eight lines at once, lane l being line l. The helpers
// taking these vectors are always inlined, so no call passes one across the two builds of the
// transform (their calling conventions differ).
typedef int32_t V8 __attribute__((vector_size(32)));
#define VX_LANES_INLINE inline __attribute__((always_inline))
#pragma GCC diagnostic ignored "-Wpsabi"
#if defined(__clang__)
#define VX_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define VX_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, (V8){__VA_ARGS__})
#endif

VX_LANES_INLINE V8 W(V8 v) {
  return (v << 16) >> 16;
}

VX_LANES_INLINE V8 Load(const int32_t* p) {
  V8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One pass over eight lines: p[k] holds input k of every line, o[k] receives output k. Lines
// whose inputs 1..7 are all zero take the short form. The row pass works at 8 bits of fraction
// and scales its odd inputs by 16; the column pass works at 12 bits.
template <bool kRows>
VX_LANES_INLINE void Pass(const V8 p[8], V8 o[8]) {
  constexpr int sh = kRows ? 8 : 12;
  constexpr int rnd = 1 << (sh - 1);
  constexpr int flatShift = kRows ? 10 : 14;
  const V8 flat = (p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) == 0;  // -1 where flat
  const V8 f = (R2 * p[0] + (1 << (flatShift - 1))) >> flatShift;
  V8 x0 = W((R2 * p[0] + rnd) >> sh);
  V8 x1 = W((R2 * p[4] + rnd) >> sh);
  V8 x2 = W(p[2]);
  V8 x3 = W(p[6]);
  V8 x4 = W((H2 * (p[1] - p[7]) + rnd) >> sh);
  V8 x7 = W((H2 * (p[1] + p[7]) + rnd) >> sh);
  V8 x5 = kRows ? W(W(p[3]) * 16) : W(p[3]);
  V8 x6 = kRows ? W(W(p[5]) * 16) : W(p[5]);
  V8 t;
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
  const V8 keep = ~flat;
  const V8 ff = flat & f;
  o[0] = ((x0 + x7) & keep) | ff;
  o[7] = ((x0 - x7) & keep) | ff;
  o[1] = ((x1 + x6) & keep) | ff;
  o[6] = ((x1 - x6) & keep) | ff;
  o[2] = ((x2 + x5) & keep) | ff;
  o[5] = ((x2 - x5) & keep) | ff;
  o[3] = ((x3 + x4) & keep) | ff;
  o[4] = ((x3 - x4) & keep) | ff;
}

// 8 x 8 transpose of eight lane vectors: out[i][j] = in[j][i].
VX_LANES_INLINE void Transpose(const V8 in[8], V8 out[8]) {
  V8 a[8], b[8];
  for (int i = 0; i < 8; i += 2) {
    a[i] = VX_SHUFFLE(in[i], in[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    a[i + 1] = VX_SHUFFLE(in[i], in[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int i = 0; i < 8; i += 4) {
    for (int j = 0; j < 2; ++j) {
      b[i + 2 * j] = VX_SHUFFLE(a[i + j], a[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      b[i + 2 * j + 1] = VX_SHUFFLE(a[i + j], a[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  }
  for (int i = 0; i < 4; ++i) {
    out[i] = VX_SHUFFLE(b[i], b[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    out[i + 4] = VX_SHUFFLE(b[i], b[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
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

// Rows first, then columns. The input is column-major, so the row pass finds input k of all
// eight rows in one vector; one transpose turns the row outputs into column-pass inputs.
// Eight 32-bit lanes fill one AVX2 register; other processors take the portable build. Not under
// ThreadSanitizer, which instruments the clones' resolver, run by the loader before it is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VX_CLONES_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define VX_CLONES_FOR_AVX2
#endif
VX_CLONES_FOR_AVX2
void JpegInverseDct(const int32_t in[64], uint8_t* out, ptrdiff_t stride) {
  V8 p[8], rows[8], cols[8], result[8];
  for (int k = 0; k < 8; ++k) p[k] = Load(in + k * 8);
  Pass<true>(p, rows);        // rows[j]: output j of each row
  Transpose(rows, cols);      // cols[i]: output of row i for each column
  Pass<false>(cols, result);  // result[i]: sample row i
  for (int i = 0; i < 8; ++i) {
    const V8 v = ((result[i] + 8) >> 4) + 128;
    uint8_t* o = out + i * stride;
#if defined(__SSE2__)
    // Saturating packs clamp to 0..255 on the way down to bytes.
    __m128i half[2];
    std::memcpy(half, &v, sizeof half);
    const __m128i words = _mm_packs_epi32(half[0], half[1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(words, words));
#else
    for (int c = 0; c < 8; ++c) o[c] = JpegClamp(v[c]);
#endif
  }
}

// The colour transform in fixed point: for 8-bit Y the sums split exactly into Y plus a chroma
// term. Plain arithmetic (no table look-ups) so that the loops vectorise.
VX_CLONES_FOR_AVX2
void JpegYccToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* k,
                  uint8_t* out, int count) {
  if (!k) {
    // In chunks: the arithmetic vectorises into three planes, then one pass interleaves.
    constexpr int kChunk = 64;
    uint8_t r[kChunk], g[kChunk], b[kChunk];
    for (int x0 = 0; x0 < count; x0 += kChunk) {
      const int n = count - x0 < kChunk ? count - x0 : kChunk;
      const uint8_t *yy = y + x0, *uu = cb + x0, *vv = cr + x0;
      for (int i = 0; i < n; ++i) {
        const int u = uu[i] - 128, v = vv[i] - 128;
        r[i] = JpegClamp(yy[i] + ((91881 * v + 32768) >> 16));
        g[i] = JpegClamp(yy[i] + ((-22553 * u - 46802 * v + 32768) >> 16));
        b[i] = JpegClamp(yy[i] + ((116130 * u + 32768) >> 16));
      }
      uint8_t* o = out + 3 * x0;
      for (int i = 0; i < n; ++i, o += 3) {
        o[0] = r[i];
        o[1] = g[i];
        o[2] = b[i];
      }
    }
    return;
  }
  for (int x = 0; x < count; ++x) {
    const int yy = y[x], u = cb[x] - 128, v = cr[x] - 128;
    out[4 * x] = static_cast<uint8_t>(255 - JpegClamp(yy + ((91881 * v + 32768) >> 16)));
    out[4 * x + 1] =
        static_cast<uint8_t>(255 - JpegClamp(yy + ((-22553 * u - 46802 * v + 32768) >> 16)));
    out[4 * x + 2] = static_cast<uint8_t>(255 - JpegClamp(yy + ((116130 * u + 32768) >> 16)));
    out[4 * x + 3] = k[x];
  }
}

}  // namespace vx
