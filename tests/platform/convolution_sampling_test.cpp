// The box-filter sampler against pixman itself: the bytes pixman composites for the same image,
// transform and filter, over random transforms, filters, image kinds and places.
#include "platform/graphics/convolution_sampling.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace vx::gfx {
namespace {

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

struct Filter {
  std::vector<pixman_fixed_t> params;
};

Filter MakeFilter(double scaleX, double scaleY, pixman_kernel_t reconstruct, pixman_kernel_t sample,
                  int xBits, int yBits) {
  int n = 0;
  pixman_fixed_t* p = pixman_filter_create_separable_convolution(
      &n, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY), reconstruct, reconstruct,
      sample, sample, xBits, yBits);
  Filter f{std::vector<pixman_fixed_t>(p, p + n)};
  free(p);
  return f;
}

struct Drawing {
  pixman_format_code_t format;
  int imageW, imageH;
  pixman_transform_t transform;
  Filter filter;
  int x, y, width, rows;
};

enum class Held { Pixels, Gray, Stencil };

// pixman's rows and the sampler's, for `d` over an image of noise (with a stray top byte in the
// x8r8g8b8 pixels, which both must read as opaque). Held as Gray, the pixels are grays and the
// sampler reads their levels alone (rows padded to 4 bytes, the padding never read); as Stencil,
// the a8r8g8b8 pixels are a colour or nothing and the sampler reads their bits alone (rows padded
// to 4 bytes, the padding bits set and never read).
void ExpectPixmansBytes(const Drawing& d, std::mt19937& rng, const char* what,
                        Held held = Held::Pixels) {
  const bool gray = held == Held::Gray;
  std::vector<uint32_t> pixels(size_t(d.imageW) * d.imageH);
  for (uint32_t& p : pixels) p = uint32_t(rng());
  const int bitStride = (d.imageW + 31) / 32 * 4;
  std::vector<uint8_t> bits(size_t(bitStride) * d.imageH, 0xFF);
  const uint32_t paint = 0xFF000000u | uint32_t(rng());
  if (held == Held::Stencil)
    for (int y = 0; y < d.imageH; ++y)
      for (int x = 0; x < d.imageW; ++x) {
        uint32_t& p = pixels[size_t(y) * d.imageW + x];
        // Mostly one or the other in runs, as a scan's are.
        const bool set = (p >> 8) % 7 < 3;
        if (!set) bits[size_t(y) * bitStride + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        p = set ? paint : 0;
      }
  const int levelStride = (d.imageW + 3) / 4 * 4;
  std::vector<uint8_t> levels(size_t(levelStride) * d.imageH, 0xA5);
  if (gray)
    for (int y = 0; y < d.imageH; ++y)
      for (int x = 0; x < d.imageW; ++x) {
        uint32_t& p = pixels[size_t(y) * d.imageW + x];
        const uint8_t level = uint8_t(p);
        levels[size_t(y) * levelStride + x] = level;
        p = (p & 0xff000000u) | level * 0x010101u;
      }
  if (d.format == PIXMAN_a8r8g8b8 && held != Held::Stencil)
    for (uint32_t& p : pixels) {
      // Premultiplied, so no channel above alpha.
      const uint32_t a = p >> 24;
      const auto below = [a](uint32_t c) { return a ? c % (a + 1) : 0; };
      p = a << 24 | below(p >> 16 & 0xff) << 16 | below(p >> 8 & 0xff) << 8 | below(p & 0xff);
    }
  PixmanImage source(
      pixman_image_create_bits(d.format, d.imageW, d.imageH, pixels.data(), d.imageW * 4),
      pixman_image_unref);
  ASSERT_TRUE(source);
  ASSERT_TRUE(pixman_image_set_transform(source.get(), &d.transform));
  pixman_image_set_filter(source.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, d.filter.params.data(),
                          int(d.filter.params.size()));
  pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
  std::vector<uint32_t> expected(size_t(d.width) * d.rows, 0x12345678u);
  PixmanImage rows(
      pixman_image_create_bits(PIXMAN_a8r8g8b8, d.width, d.rows, expected.data(), d.width * 4),
      pixman_image_unref);
  pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, rows.get(), d.x, d.y, 0, 0, 0, 0,
                           d.width, d.rows);

  const auto sampler =
      gray ? ConvolutionSampler::ForGray(levels.data(), d.imageW, d.imageH, levelStride,
                                         d.transform, d.filter.params)
      : held == Held::Stencil
          ? ConvolutionSampler::ForStencil(bits.data(), d.imageW, d.imageH, bitStride, paint,
                                           d.transform, d.filter.params)
          : ConvolutionSampler::For(pixels.data(), d.imageW, d.imageH, d.imageW * 4,
                                    d.format == PIXMAN_a8r8g8b8, d.transform, d.filter.params);
  if (pixman_fixed_to_int(d.filter.params[0]) > 64 ||
      pixman_fixed_to_int(d.filter.params[1]) > 64) {
    EXPECT_FALSE(sampler) << what << ": so wide a filter is left to pixman";
    return;
  }
  ASSERT_TRUE(sampler) << what;
  std::vector<uint32_t> got(size_t(d.width) * d.rows, 0x12345678u);
  ASSERT_TRUE(sampler->Sample(d.x, d.y, d.width, d.rows, got.data(), d.width)) << what;
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], expected[i]) << what << ": pixel " << i % d.width << ", row " << i / d.width;
}

pixman_transform_t Affine(double xx, double xy, double x0, double yx, double yy, double y0) {
  pixman_transform_t t;
  const double m[2][3] = {{xx, xy, x0}, {yx, yy, y0}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) t.matrix[i][j] = pixman_double_to_fixed(m[i][j]);
  t.matrix[2][0] = t.matrix[2][1] = 0;
  t.matrix[2][2] = pixman_fixed_1;
  return t;
}

TEST(ConvolutionSampling, GivesPixmansBytesOverRandomDrawings) {
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const pixman_kernel_t kernels[] = {PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_LINEAR,
                                     PIXMAN_KERNEL_GAUSSIAN, PIXMAN_KERNEL_IMPULSE};
  for (int n = 0; n < 400; ++n) {
    Drawing d;
    d.format = n % 2 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
    // Images down to one pixel wide or high, so that padding reaches across the whole image.
    d.imageW = 1 + int(rng() % 40);
    d.imageH = 1 + int(rng() % 40);
    // From a sixteenth to one and a half times the size; a third of them turned or slanted, the
    // rest along the axes (whose rows keep their phase down the image).
    const double sx = std::exp2(unit(rng) * 4.6 - 4), sy = std::exp2(unit(rng) * 4.6 - 4);
    const bool slanted = n % 3 == 0;
    const double angle = slanted ? unit(rng) * 6.2832 : 0.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double shear = slanted ? unit(rng) - 0.5 : 0.0;
    // Image pixels per destination pixel, placed so that taps hang over every edge.
    d.transform = Affine(c / sx, (-s + shear) / sy, unit(rng) * (d.imageW + 20) - 10, s / sx,
                         c / sy, unit(rng) * (d.imageH + 20) - 10);
    const pixman_kernel_t reconstruct = kernels[rng() % 4], sample = kernels[rng() % 3];
    d.filter = MakeFilter(std::max(1.0, 1 / sx), std::max(1.0, 1 / sy), reconstruct, sample,
                          int(rng() % 5), int(rng() % 5));
    d.x = int(rng() % 30) - 15;
    d.y = int(rng() % 30) - 15;
    d.width = 1 + int(rng() % 60);
    d.rows = 1 + int(rng() % 8);
    ExpectPixmansBytes(d, rng, ("drawing " + std::to_string(n)).c_str());
    if (d.format == PIXMAN_x8r8g8b8) {
      // Opaque pixels of gray, sampled from their levels.
      ExpectPixmansBytes(d, rng, ("gray drawing " + std::to_string(n)).c_str(), Held::Gray);
    } else {
      // A colour painted through a stencil, sampled from its bits.
      ExpectPixmansBytes(d, rng, ("stencil drawing " + std::to_string(n)).c_str(), Held::Stencil);
    }
    if (HasFailure()) return;
  }
}

TEST(ConvolutionSampling, LeavesToPixmanWhatItCannotReproduce) {
  std::vector<uint32_t> pixels(16, 0xff808080u);
  const Filter box = MakeFilter(2, 2, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 2, 2);
  const pixman_transform_t half = Affine(2, 0, 0, 0, 2, 0);
  EXPECT_TRUE(ConvolutionSampler::For(pixels.data(), 4, 4, 16, true, half, box.params));
  // A cubic filter's lobes are negative.
  EXPECT_FALSE(ConvolutionSampler::For(
      pixels.data(), 4, 4, 16, true, half,
      MakeFilter(2, 2, PIXMAN_KERNEL_CUBIC, PIXMAN_KERNEL_BOX, 2, 2).params));
  // A projective transform, and parameters of the wrong length.
  pixman_transform_t projective = half;
  projective.matrix[2][0] = pixman_fixed_1 / 8;
  EXPECT_FALSE(ConvolutionSampler::For(pixels.data(), 4, 4, 16, true, projective, box.params));
  std::vector<pixman_fixed_t> cut(box.params.begin(), box.params.end() - 1);
  EXPECT_FALSE(ConvolutionSampler::For(pixels.data(), 4, 4, 16, true, half, cut));
  // A row whose first point pixman cannot place: nothing is written, as pixman writes nothing.
  const pixman_transform_t huge = Affine(30000, 0, 0, 0, 30000, 0);
  const auto sampler = ConvolutionSampler::For(pixels.data(), 4, 4, 16, true, huge, box.params);
  ASSERT_TRUE(sampler);
  std::vector<uint32_t> out(8, 7u);
  EXPECT_FALSE(sampler->Sample(0, 70000, 4, 2, out.data(), 4));
  EXPECT_EQ(out, std::vector<uint32_t>(8, 7u));
}

}  // namespace
}  // namespace vx::gfx
