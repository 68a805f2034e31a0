#include "platform/graphics/convolution_sampling.h"

#include <algorithm>
#include <cstring>

namespace vx::gfx {

namespace {

using Lanes = int32_t __attribute__((vector_size(16)));
using Bytes = uint8_t __attribute__((vector_size(4)));

// Where pixman's separable filter sits on an image: the image's size (its stride counted in
// its own elements), the filter's size and phases, and the two axes' weights.
struct Filter {
  int width, height, stride;
  int cwidth, cheight;
  int xPhaseShift, yPhaseShift;
  int32_t xOff, yOff;
  const int32_t* xWeights;
  const int32_t* yWeights;
};

// 32-bit pixels: the four channels summed at once, one to a lane.
struct Kernel : Filter {
  const uint32_t* pixels;
  uint32_t alphaMask;
};

// Gray levels: each tap's level weighed once, the three colour channels being that sum and
// alpha the sum of the weights times 255, as the 32-bit pixels of those grays give them.
struct GrayKernel : Filter {
  const uint8_t* levels;
};

// Stencil bits (the first pixel in a byte's top bit): each tap's bit weighed once, each channel
// being the paint's channel times the sum of the set taps' weights, as the premultiplied pixels
// of the paint and of nothing give them.
struct StencilKernel : Filter {
  const uint8_t* bits;
  uint32_t paint;
};

// A tap's weight as pixman rounds it from the two axes' weights.
[[gnu::always_inline]] inline int32_t TapWeight(const Filter& f, int px, int py, int i, int j) {
  return int32_t(
      (int64_t{f.xWeights[px * f.cwidth + j]} * f.yWeights[py * f.cheight + i] + 0x8000) >> 16);
}

// The taps' weights for one phase pair, each spread over the four channels.
[[gnu::always_inline]] inline void TapWeights(const Kernel& k, int px, int py, Lanes* out) {
  for (int i = 0; i < k.cheight; ++i)
    for (int j = 0; j < k.cwidth; ++j) {
      const int32_t f = TapWeight(k, px, py, i, j);
      *out++ = Lanes{f, f, f, f};
    }
}

// A pixel's four channels, in memory order, one to a lane.
[[gnu::always_inline]] inline Lanes Channels(uint32_t pixel) {
  using Wide = uint8_t __attribute__((vector_size(16)));
  const Wide bytes = Wide(Lanes{int32_t(pixel), 0, 0, 0});
  const Wide zero = {};
#if defined(__clang__)
  return Lanes(__builtin_shufflevector(bytes, zero, 0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3,
                                       16, 16, 16));
#else
  return Lanes(__builtin_shuffle(bytes, zero,
                                 Wide{0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3, 16, 16, 16}));
#endif
}

// Each lane kept to 0..255.
[[gnu::always_inline]] inline Lanes ClampToByte(Lanes v) {
  const Lanes top = {255, 255, 255, 255};
  v &= v > 0;
  const Lanes over = v > top;
  return (v & ~over) | (top & over);
}

// The pixel whose filter's first tap is (x1, y1), from its taps' weights.
[[gnu::always_inline]] inline uint32_t PixelOf(const Kernel& k, int x1, int y1,
                                               const Lanes* weights) {
  Lanes sum = {0, 0, 0, 0};
  if (x1 >= 0 && x1 <= k.width - k.cwidth && y1 >= 0 && y1 <= k.height - k.cheight) {
    const uint32_t* row = k.pixels + ptrdiff_t{y1} * k.stride + x1;
    for (int i = 0; i < k.cheight; ++i, row += k.stride)
      for (int j = 0; j < k.cwidth; ++j) sum += Channels(row[j] | k.alphaMask) * *weights++;
  } else {
    for (int i = 0; i < k.cheight; ++i) {
      const uint32_t* row = k.pixels + ptrdiff_t{std::clamp(y1 + i, 0, k.height - 1)} * k.stride;
      for (int j = 0; j < k.cwidth; ++j)
        sum += Channels(row[std::clamp(x1 + j, 0, k.width - 1)] | k.alphaMask) * *weights++;
    }
  }
  sum = ClampToByte((sum + 0x8000) >> 16);
  const Bytes result = __builtin_convertvector(sum, Bytes);
  uint32_t pixel;
  std::memcpy(&pixel, &result, sizeof result);
  return pixel;
}

uint32_t ByteOf(uint32_t sum) {
  // The lanes' arithmetic: a shift keeping the sign, then kept to 0..255.
  const int32_t v = int32_t(sum + 0x8000u) >> 16;
  return uint32_t(std::clamp(v, 0, 255));
}

// A phase pair's taps' weights, then the pixel's alpha with those weights (each tap's alpha
// being 255), in the alpha byte's place.
[[gnu::always_inline]] inline void GrayTapWeights(const GrayKernel& k, int px, int py,
                                                  uint32_t* out) {
  uint32_t total = 0;
  for (int i = 0; i < k.cheight; ++i)
    for (int j = 0; j < k.cwidth; ++j) {
      const auto f = uint32_t(TapWeight(k, px, py, i, j));
      *out++ = f;
      total += f;
    }
  *out = ByteOf(total * 255u) << 24;
}

[[gnu::always_inline]] inline void StencilTapWeights(const StencilKernel& k, int px, int py,
                                                     uint32_t* out) {
  for (int i = 0; i < k.cheight; ++i)
    for (int j = 0; j < k.cwidth; ++j) *out++ = uint32_t(TapWeight(k, px, py, i, j));
}

[[gnu::always_inline]] inline uint32_t BitAt(const uint8_t* row, int x) {
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// The stencil pixel whose filter's first tap is (x1, y1); the filter `CW` wide when known here.
template <int CW>
[[gnu::always_inline]] inline uint32_t StencilPixelOf(const StencilKernel& k, int x1, int y1,
                                                      const uint32_t* weights) {
  const int cwidth = CW > 0 ? CW : k.cwidth;
  uint32_t sum = 0;
  if (x1 >= 0 && x1 <= k.width - cwidth && y1 >= 0 && y1 <= k.height - k.cheight) {
    const uint8_t* row = k.bits + ptrdiff_t{y1} * k.stride;
    if (cwidth <= 57 && (x1 >> 3) + 8 <= k.stride) {
      // Eight bytes hold a row's taps: only the set ones are visited, few in a scan's white.
      const uint64_t taps = ~uint64_t{0} << (64 - cwidth);
      for (int i = 0; i < k.cheight; ++i, row += k.stride, weights += cwidth) {
        uint64_t word;
        std::memcpy(&word, row + (x1 >> 3), sizeof word);
        word = (__builtin_bswap64(word) << (x1 & 7)) & taps;
        for (; word; word &= word - 1) sum += weights[63 - __builtin_ctzll(word)];
      }
    } else {
      for (int i = 0; i < k.cheight; ++i, row += k.stride)
        for (int j = 0; j < cwidth; ++j) sum += BitAt(row, x1 + j) * *weights++;
    }
  } else {
    for (int i = 0; i < k.cheight; ++i) {
      const uint8_t* row = k.bits + ptrdiff_t{std::clamp(y1 + i, 0, k.height - 1)} * k.stride;
      for (int j = 0; j < cwidth; ++j)
        sum += BitAt(row, std::clamp(x1 + j, 0, k.width - 1)) * *weights++;
    }
  }
  const uint32_t p = k.paint;
  return ByteOf(sum * (p >> 24)) << 24 | ByteOf(sum * (p >> 16 & 0xFF)) << 16 |
         ByteOf(sum * (p >> 8 & 0xFF)) << 8 | ByteOf(sum * (p & 0xFF));
}

// The gray pixel whose filter's first tap is (x1, y1); the filter `CW` wide when known here
// (the taps' loop then unrolled).
template <int CW>
[[gnu::always_inline]] inline uint32_t GrayPixelOf(const GrayKernel& k, int x1, int y1,
                                                   const uint32_t* weights) {
  const int cwidth = CW > 0 ? CW : k.cwidth;
  const uint32_t alpha = weights[cwidth * k.cheight];
  uint32_t sum = 0;
  if (x1 >= 0 && x1 <= k.width - cwidth && y1 >= 0 && y1 <= k.height - k.cheight) {
    const uint8_t* row = k.levels + ptrdiff_t{y1} * k.stride + x1;
    for (int i = 0; i < k.cheight; ++i, row += k.stride)
      for (int j = 0; j < cwidth; ++j) sum += uint32_t(row[j]) * *weights++;
  } else {
    for (int i = 0; i < k.cheight; ++i) {
      const uint8_t* row = k.levels + ptrdiff_t{std::clamp(y1 + i, 0, k.height - 1)} * k.stride;
      for (int j = 0; j < cwidth; ++j)
        sum += uint32_t(row[std::clamp(x1 + j, 0, k.width - 1)]) * *weights++;
    }
  }
  return alpha | ByteOf(sum) * 0x010101u;
}

// A row of `count` destination pixels from the point (vx, vy), in steps of (ux, uy), as pixman
// walks it: each point moved to the middle of its phase, as the filter's weights were made for
// it, its phase's weights (`phaseSize` entries, made by `Weigh`) taken from one table of every
// phase's along a row that keeps its phase down the image, and its pixel made by `Pixel`.
template <class K, class Weight, void (*Weigh)(const K&, int, int, Weight*),
          uint32_t (*Pixel)(const K&, int, int, const Weight*)>
[[gnu::always_inline]] inline void WalkRow(const K& k, int32_t vx, int32_t vy, int32_t ux,
                                           int32_t uy, int count, uint32_t* out, bool rowTable,
                                           Weight* table, int phaseSize) {
  const uint32_t xLow = (1u << k.xPhaseShift) - 1, yLow = (1u << k.yPhaseShift) - 1;
  const uint32_t xHalf = (1u << k.xPhaseShift) >> 1, yHalf = (1u << k.yPhaseShift) >> 1;
  int tablePy = -1;
  for (int n = 0; n < count; ++n) {
    const int32_t x = int32_t((uint32_t(vx) & ~xLow) + xHalf);
    const int32_t y = int32_t((uint32_t(vy) & ~yLow) + yHalf);
    const int px = (x & 0xffff) >> k.xPhaseShift;
    const int py = (y & 0xffff) >> k.yPhaseShift;
    const int x1 = int32_t(uint32_t(x) - 1u - uint32_t(k.xOff)) >> 16;
    const int y1 = int32_t(uint32_t(y) - 1u - uint32_t(k.yOff)) >> 16;
    const Weight* weights;
    if (rowTable) {
      if (py != tablePy) {
        for (int phase = 0; phase < (1 << (16 - k.xPhaseShift)); ++phase)
          Weigh(k, phase, py, table + phase * phaseSize);
        tablePy = py;
      }
      weights = table + px * phaseSize;
    } else {
      Weigh(k, px, py, table);
      weights = table;
    }
    out[n] = Pixel(k, x1, y1, weights);
    vx = int32_t(uint32_t(vx) + uint32_t(ux));
    vy = int32_t(uint32_t(vy) + uint32_t(uy));
  }
}

// The row as the machine best runs it: with SSE4.1 the channels widen and multiply in one
// instruction each. The arithmetic, and so every byte, is the same either way. (Chosen at run
// time rather than by the loader: a loader-resolved choice runs before the sanitizers start.)
__attribute__((target("sse4.1"))) void SampleRowSse41(const Kernel& k, int32_t vx, int32_t vy,
                                                      int32_t ux, int32_t uy, int count,
                                                      uint32_t* out, bool rowTable, Lanes* table) {
  WalkRow<Kernel, Lanes, TapWeights, PixelOf>(k, vx, vy, ux, uy, count, out, rowTable, table,
                                              k.cwidth * k.cheight);
}
void SampleRowPlain(const Kernel& k, int32_t vx, int32_t vy, int32_t ux, int32_t uy, int count,
                    uint32_t* out, bool rowTable, Lanes* table) {
  WalkRow<Kernel, Lanes, TapWeights, PixelOf>(k, vx, vy, ux, uy, count, out, rowTable, table,
                                              k.cwidth * k.cheight);
}

// Gray rows: a weight table's phase holds its taps, then its alpha.
int GrayPhaseSize(const GrayKernel& k) {
  return k.cwidth * k.cheight + 1;
}
template <int CW>
void SampleGrayRow(const GrayKernel& k, int32_t vx, int32_t vy, int32_t ux, int32_t uy, int count,
                   uint32_t* out, bool rowTable, uint32_t* table) {
  WalkRow<GrayKernel, uint32_t, GrayTapWeights, GrayPixelOf<CW>>(k, vx, vy, ux, uy, count, out,
                                                                 rowTable, table, GrayPhaseSize(k));
}

using GrayRowFn = void (*)(const GrayKernel&, int32_t, int32_t, int32_t, int32_t, int, uint32_t*,
                           bool, uint32_t*);

template <int CW>
void SampleStencilRow(const StencilKernel& k, int32_t vx, int32_t vy, int32_t ux, int32_t uy,
                      int count, uint32_t* out, bool rowTable, uint32_t* table) {
  WalkRow<StencilKernel, uint32_t, StencilTapWeights, StencilPixelOf<CW>>(
      k, vx, vy, ux, uy, count, out, rowTable, table, k.cwidth * k.cheight);
}

using StencilRowFn = void (*)(const StencilKernel&, int32_t, int32_t, int32_t, int32_t, int,
                              uint32_t*, bool, uint32_t*);

StencilRowFn StencilRowFor(int cwidth) {
  switch (cwidth) {
    case 2:
      return SampleStencilRow<2>;
    case 3:
      return SampleStencilRow<3>;
    case 4:
      return SampleStencilRow<4>;
    default:
      return SampleStencilRow<0>;
  }
}

// The row sampler for the filter's width: the narrow filters of moderate scaling unrolled.
GrayRowFn GrayRowFor(int cwidth) {
  switch (cwidth) {
    case 2:
      return SampleGrayRow<2>;
    case 3:
      return SampleGrayRow<3>;
    case 4:
      return SampleGrayRow<4>;
    case 5:
      return SampleGrayRow<5>;
    default:
      return SampleGrayRow<0>;
  }
}

}  // namespace

std::optional<ConvolutionSampler> ConvolutionSampler::For(
    const uint32_t* pixels, int width, int height, int strideBytes, bool hasAlpha,
    const pixman_transform_t& transform, const std::vector<pixman_fixed_t>& params) {
  if (!pixels || width < 1 || height < 1 || strideBytes % 4 != 0 || strideBytes / 4 < width)
    return std::nullopt;
  std::optional<ConvolutionSampler> s = WithFilter(transform, params);
  if (!s) return s;
  s->pixels_ = pixels;
  s->width_ = width;
  s->height_ = height;
  s->stridePixels_ = strideBytes / 4;
  s->alphaMask_ = hasAlpha ? 0 : 0xff000000u;
  return s;
}

std::optional<ConvolutionSampler> ConvolutionSampler::ForGray(
    const uint8_t* levels, int width, int height, int strideBytes,
    const pixman_transform_t& transform, const std::vector<pixman_fixed_t>& params) {
  if (!levels || width < 1 || height < 1 || strideBytes < width) return std::nullopt;
  std::optional<ConvolutionSampler> s = WithFilter(transform, params);
  if (!s) return s;
  s->levels_ = levels;
  s->width_ = width;
  s->height_ = height;
  s->stridePixels_ = strideBytes;
  return s;
}

std::optional<ConvolutionSampler> ConvolutionSampler::ForStencil(
    const uint8_t* bits, int width, int height, int strideBytes, uint32_t paint,
    const pixman_transform_t& transform, const std::vector<pixman_fixed_t>& params) {
  if (!bits || width < 1 || height < 1 || int64_t{strideBytes} * 8 < width) return std::nullopt;
  std::optional<ConvolutionSampler> s = WithFilter(transform, params);
  if (!s) return s;
  s->bits_ = bits;
  s->paint_ = paint | 0xFF000000u;
  s->width_ = width;
  s->height_ = height;
  s->stridePixels_ = strideBytes;
  return s;
}

std::optional<ConvolutionSampler> ConvolutionSampler::WithFilter(
    const pixman_transform_t& transform, const std::vector<pixman_fixed_t>& params) {
  if (transform.matrix[2][0] != 0 || transform.matrix[2][1] != 0 ||
      transform.matrix[2][2] != pixman_fixed_1)
    return std::nullopt;
  if (params.size() < 4) return std::nullopt;
  ConvolutionSampler s;
  s.cwidth_ = pixman_fixed_to_int(params[0]);
  s.cheight_ = pixman_fixed_to_int(params[1]);
  s.xPhaseBits_ = pixman_fixed_to_int(params[2]);
  s.yPhaseBits_ = pixman_fixed_to_int(params[3]);
  // cairo asks for at most 2^8 phases; a row's table holds the taps of every phase.
  if (s.cwidth_ < 1 || s.cheight_ < 1 || s.cwidth_ > 64 || s.cheight_ > 64 || s.xPhaseBits_ < 0 ||
      s.xPhaseBits_ > 8 || s.yPhaseBits_ < 0 || s.yPhaseBits_ > 8)
    return std::nullopt;
  const size_t xCount = (size_t{1} << s.xPhaseBits_) * size_t(s.cwidth_);
  const size_t yCount = (size_t{1} << s.yPhaseBits_) * size_t(s.cheight_);
  if (params.size() != 4 + xCount + yCount) return std::nullopt;
  // Negative weights would let a channel's sum go below zero mid-way, which pixman's separate
  // sums allow; they are not made by the box filter, so such filters are left to pixman.
  if (std::any_of(params.begin() + 4, params.end(), [](pixman_fixed_t v) { return v < 0; }))
    return std::nullopt;
  s.xWeights_.assign(params.begin() + 4, params.begin() + 4 + ptrdiff_t(xCount));
  s.yWeights_.assign(params.begin() + 4 + ptrdiff_t(xCount), params.end());
  s.transform_ = transform;
  return s;
}

bool ConvolutionSampler::Sample(int x, int y, int width, int rows, uint32_t* out,
                                int outStride) const {
  std::vector<pixman_vector_t> starts(size_t(std::max(rows, 0)));
  for (int r = 0; r < rows; ++r) {
    pixman_vector_t& v = starts[size_t(r)];
    v.vector[0] = pixman_fixed_t(uint32_t(x) << 16 | 0x8000u);
    v.vector[1] = pixman_fixed_t((uint32_t(y) + uint32_t(r)) << 16 | 0x8000u);
    v.vector[2] = pixman_fixed_1;
    if (!pixman_transform_point_3d(&transform_, &v)) return false;
  }
  // Along a row that keeps its phase down the image, every pixel's weights come from one table
  // of every phase's, where that table is small.
  const size_t taps = size_t(cwidth_) * size_t(cheight_);
  const bool rowTable = transform_.matrix[1][0] == 0 && (taps << xPhaseBits_) <= 8192;
  const Filter filter{width_,
                      height_,
                      stridePixels_,
                      cwidth_,
                      cheight_,
                      16 - xPhaseBits_,
                      16 - yPhaseBits_,
                      ((cwidth_ << 16) - pixman_fixed_1) >> 1,
                      ((cheight_ << 16) - pixman_fixed_1) >> 1,
                      xWeights_.data(),
                      yWeights_.data()};
  if (bits_) {
    const StencilKernel k{filter, bits_, paint_};
    std::vector<uint32_t> table(rowTable ? taps << xPhaseBits_ : taps);
    const StencilRowFn sampleRow = StencilRowFor(cwidth_);
    for (int r = 0; r < rows; ++r)
      sampleRow(k, starts[size_t(r)].vector[0], starts[size_t(r)].vector[1],
                transform_.matrix[0][0], transform_.matrix[1][0], width,
                out + ptrdiff_t{r} * outStride, rowTable, table.data());
    return true;
  }
  if (levels_) {
    const GrayKernel k{filter, levels_};
    const size_t phaseSize = size_t(GrayPhaseSize(k));
    std::vector<uint32_t> table(rowTable ? phaseSize << xPhaseBits_ : phaseSize);
    const GrayRowFn sampleRow = GrayRowFor(cwidth_);
    for (int r = 0; r < rows; ++r)
      sampleRow(k, starts[size_t(r)].vector[0], starts[size_t(r)].vector[1],
                transform_.matrix[0][0], transform_.matrix[1][0], width,
                out + ptrdiff_t{r} * outStride, rowTable, table.data());
    return true;
  }
  const Kernel k{filter, pixels_, alphaMask_};
  std::vector<Lanes> table(rowTable ? taps << xPhaseBits_ : taps);
  static const bool sse41 = __builtin_cpu_supports("sse4.1");
  const auto sampleRow = sse41 ? SampleRowSse41 : SampleRowPlain;
  for (int r = 0; r < rows; ++r)
    sampleRow(k, starts[size_t(r)].vector[0], starts[size_t(r)].vector[1], transform_.matrix[0][0],
              transform_.matrix[1][0], width, out + ptrdiff_t{r} * outStride, rowTable,
              table.data());
  return true;
}

}  // namespace vx::gfx
