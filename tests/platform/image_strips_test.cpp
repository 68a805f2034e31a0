// Large images sampled in strips on several threads: the pixels cairo gives for the same drawing
// on one thread, over a table of transforms, filters, image kinds and clips.
#include "platform/graphics/image_strips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vx::gfx {
namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

SurfacePtr Noise(cairo_format_t format, int w, int h, uint32_t seed) {
  SurfacePtr s(cairo_image_surface_create(format, w, h), cairo_surface_destroy);
  std::mt19937 rng(seed);
  uint8_t* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + int64_t{stride} * y);
    for (int x = 0; x < w; ++x) {
      // Premultiplied: no channel above alpha. Opaque for RGB24 and for every other pixel.
      const uint32_t a = format == CAIRO_FORMAT_RGB24 || (x + y) % 2 ? 255 : rng() % 256;
      const auto channel = [&] { return a == 0 ? 0 : uint32_t(rng() % (a + 1)); };
      row[x] = a << 24 | channel() << 16 | channel() << 8 | channel();
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Gray levels of noise (rows padded to 4 bytes) and the opaque surface of the same grays; or
// stencil bits of noise (rows padded to 4 bytes) and the surface of their paint and of nothing.
struct GrayNoise {
  std::vector<uint8_t> levels;
  int stride = 0;
  SurfacePtr surface{nullptr, cairo_surface_destroy};
  bool stencil = false;
  uint32_t paint = 0;
};
GrayNoise MakeGrayNoise(int w, int h, uint32_t seed) {
  GrayNoise g;
  g.stride = (w + 3) / 4 * 4;
  g.levels.assign(size_t(g.stride) * h, 0x5A);
  g.surface =
      SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), cairo_surface_destroy);
  std::mt19937 rng(seed);
  uint8_t* data = cairo_image_surface_get_data(g.surface.get());
  const int stride = cairo_image_surface_get_stride(g.surface.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t level = uint8_t(rng());
      g.levels[size_t(y) * g.stride + x] = level;
      reinterpret_cast<uint32_t*>(data + int64_t{stride} * y)[x] = 0xFF000000u | level * 0x010101u;
    }
  cairo_surface_mark_dirty(g.surface.get());
  return g;
}

GrayNoise MakeStencilNoise(int w, int h, uint32_t seed) {
  GrayNoise g;
  g.stencil = true;
  g.paint = 0xFF3A7FC4u;
  g.stride = (w + 31) / 32 * 4;
  g.levels.assign(size_t(g.stride) * h, 0xFF);  // padding bits set, never shown
  g.surface =
      SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
  std::mt19937 rng(seed);
  uint8_t* data = cairo_image_surface_get_data(g.surface.get());
  const int stride = cairo_image_surface_get_stride(g.surface.get());
  bool set = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (rng() % 5 == 0) set = !set;  // runs, as a scan's
      if (!set) g.levels[size_t(y) * g.stride + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
      reinterpret_cast<uint32_t*>(data + int64_t{stride} * y)[x] = set ? g.paint : 0;
    }
  cairo_surface_mark_dirty(g.surface.get());
  return g;
}

enum class Held { Pixels, Gray, Stencil };

struct Case {
  std::string name;
  cairo_matrix_t ctm;
  double destX, destY, destW, destH;  // user space
  cairo_format_t format;
  int imageW, imageH;
  cairo_filter_t filter;
  std::vector<std::array<double, 4>> clips;
  bool clipTouches;
  bool handled;  // whether the strips take it, or leave it to cairo
};

// The drawing as the player draws it with cairo: the clip, then the image through its box.
void DrawWithCairo(cairo_surface_t* target, cairo_surface_t* image, const Case& c,
                   const cairo_matrix_t& pm) {
  cairo_t* cr = cairo_create(target);
  for (const auto& b : c.clips) {
    cairo_move_to(cr, b[0], b[1]);
    cairo_line_to(cr, b[2], b[1]);
    cairo_line_to(cr, b[2], b[3]);
    cairo_line_to(cr, b[0], b[3]);
    cairo_close_path(cr);
    cairo_clip(cr);
  }
  cairo_set_matrix(cr, &c.ctm);
  cairo_move_to(cr, c.destX, c.destY);
  cairo_line_to(cr, c.destX + c.destW, c.destY);
  cairo_line_to(cr, c.destX + c.destW, c.destY + c.destH);
  cairo_line_to(cr, c.destX, c.destY + c.destH);
  cairo_close_path(cr);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_pattern_set_matrix(pattern, &pm);
  cairo_pattern_set_filter(pattern, c.filter);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

cairo_matrix_t Turned(double degrees, double scale, double dx, double dy) {
  cairo_matrix_t m;
  cairo_matrix_init_rotate(&m, degrees * M_PI / 180);
  cairo_matrix_t s;
  cairo_matrix_init_scale(&s, scale, scale);
  cairo_matrix_multiply(&m, &s, &m);
  m.x0 = dx, m.y0 = dy;
  return m;
}

// The image pattern's matrix: the image's pixels onto the drawing's box.
cairo_matrix_t PatternOf(const Case& c) {
  cairo_matrix_t pm;
  const double sx = c.imageW / c.destW, sy = c.imageH / c.destH;
  cairo_matrix_init(&pm, sx, 0, 0, sy, -c.destX * sx, -c.destY * sy);
  return pm;
}

// The drawing in strips on four threads (or its rows [rowsTop, rowsBottom) only, on one, as a
// band draws them); false where they leave it to cairo.
// With `gray`, from its levels or bits instead of `image`.
bool DrawInStrips(const Case& c, cairo_surface_t* target, cairo_surface_t* image,
                  int rowsTop = INT_MIN, int rowsBottom = INT_MAX,
                  const GrayNoise* gray = nullptr) {
  StripImage draw;
  draw.rowsTop = rowsTop;
  draw.rowsBottom = rowsBottom;
  draw.target = target;
  draw.image = gray ? nullptr : image;
  if (gray && gray->stencil)
    draw.stencil = {gray->levels.data(), c.imageW, c.imageH, gray->stride, gray->paint, true};
  else if (gray)
    draw.gray = {gray->levels.data(), c.imageW, c.imageH, gray->stride};
  draw.ctm = c.ctm;
  draw.pattern = PatternOf(c);
  draw.filter = c.filter;
  draw.clipBoxes = c.clips;
  draw.clipTouches = c.clipTouches;
  DevicePath path(1);
  path[0].points = {{c.destX, c.destY},
                    {c.destX + c.destW, c.destY},
                    {c.destX + c.destW, c.destY + c.destH},
                    {c.destX, c.destY + c.destH}};
  path[0].bezier.assign(4, 0);
  path[0].closed = true;
  return DrawImageInStrips(draw, path, rowsTop == INT_MIN ? 4 : 1);
}

// Draws `c` with cairo on one thread and in strips on four, over the same noisy background, and
// expects the same bytes, or, where the strips leave the drawing to cairo, nothing drawn.
// Held as Gray, an opaque image of grays drawn from its levels; as Stencil, a colour painted
// through a stencil drawn from its bits: the strips leave to cairo what they leave of the 32-bit
// image (they would leave more only where a turn had each strip read most of the image, which
// no case here does).
void ExpectAsCairo(const Case& c, int kW, int kH, Held held = Held::Pixels) {
  const bool fromGray = held != Held::Pixels;
  SCOPED_TRACE(c.name + (held == Held::Gray      ? ", from gray levels"
                         : held == Held::Stencil ? ", from stencil bits"
                                                 : ""));
  const GrayNoise gray = held == Held::Gray      ? MakeGrayNoise(c.imageW, c.imageH, 7)
                         : held == Held::Stencil ? MakeStencilNoise(c.imageW, c.imageH, 7)
                                                 : GrayNoise{};
  const SurfacePtr image =
      fromGray ? SurfacePtr(cairo_surface_reference(gray.surface.get()), cairo_surface_destroy)
               : Noise(c.format, c.imageW, c.imageH, 7);
  const GrayNoise* levels = fromGray ? &gray : nullptr;
  const SurfacePtr expected = Noise(CAIRO_FORMAT_ARGB32, kW, kH, 11);
  const SurfacePtr actual = Noise(CAIRO_FORMAT_ARGB32, kW, kH, 11);
  DrawWithCairo(expected.get(), image.get(), c, PatternOf(c));
  const bool handled = DrawInStrips(c, actual.get(), image.get(), INT_MIN, INT_MAX, levels);
  if (!fromGray || !handled) {
    EXPECT_EQ(handled, c.handled);
  }
  const int stride = cairo_image_surface_get_stride(actual.get());
  if (!handled) {
    const SurfacePtr untouched = Noise(CAIRO_FORMAT_ARGB32, kW, kH, 11);
    EXPECT_EQ(0, std::memcmp(cairo_image_surface_get_data(actual.get()),
                             cairo_image_surface_get_data(untouched.get()), size_t(stride) * kH));
    return;
  }
  int differing = 0, first = -1;
  for (int y = 0; y < kH; ++y)
    if (std::memcmp(cairo_image_surface_get_data(actual.get()) + int64_t{stride} * y,
                    cairo_image_surface_get_data(expected.get()) + int64_t{stride} * y,
                    size_t(kW) * 4) != 0) {
      ++differing;
      if (first < 0) first = y;
    }
  EXPECT_EQ(differing, 0) << "first differing row " << first;

  // Drawn band by band, each band its own rows only: the same bytes, and no row beyond a band
  // touched by it.
  const SurfacePtr banded = Noise(CAIRO_FORMAT_ARGB32, kW, kH, 11);
  const SurfacePtr untouched = Noise(CAIRO_FORMAT_ARGB32, kW, kH, 11);
  uint8_t* data = cairo_image_surface_get_data(banded.get());
  const uint8_t* noise = cairo_image_surface_get_data(untouched.get());
  constexpr int kBandRows = 37;
  for (int top = 0; top < kH; top += kBandRows) {
    const int bottom = std::min(kH, top + kBandRows);
    EXPECT_TRUE(DrawInStrips(c, banded.get(), image.get(), top, bottom, levels));
    EXPECT_EQ(0, std::memcmp(data + int64_t{stride} * bottom, noise + int64_t{stride} * bottom,
                             size_t(stride) * (kH - bottom)))
        << "rows after the band from " << top;
  }
  EXPECT_EQ(0,
            std::memcmp(data, cairo_image_surface_get_data(expected.get()), size_t(stride) * kH));
}

TEST(ImageStrips, SampleAsCairoDoesOnOneThread) {
  constexpr int kW = 333, kH = 250;
  const cairo_matrix_t flipped{0.75, 0, 0, -0.75, 0.3, kH - 0.2};
  // clang-format off
  const std::vector<Case> cases = {
      {"downscaled by a third", Turned(0, 0.75, 0, 0), 0, 0, 444, 333,
       CAIRO_FORMAT_RGB24, 300, 225, CAIRO_FILTER_GOOD, {}, false, true},
      {"fractional place, shrunk a lot", Turned(0, 1, 10.37, 5.61), 0, 0, 300.5, 230.25,
       CAIRO_FORMAT_ARGB32, 1201, 917, CAIRO_FILTER_GOOD, {}, false, true},
      {"enlarged, so bilinear", Turned(0, 2.5, -7.2, -3.9), 0, 0, 140, 110,
       CAIRO_FORMAT_ARGB32, 97, 61, CAIRO_FILTER_GOOD, {}, false, true},
      {"half size on whole pixels, so bilinear", Turned(0, 1, 4, 6), 0, 0, 200, 150,
       CAIRO_FORMAT_RGB24, 400, 300, CAIRO_FILTER_GOOD, {}, false, true},
      {"turned 33 degrees", Turned(33, 0.5, 150, 20), 0, 0, 300, 220,
       CAIRO_FORMAT_ARGB32, 500, 380, CAIRO_FILTER_GOOD, {}, false, true},
      {"turned 33 degrees past the edges: left to cairo", Turned(33, 0.8, 120, -40), 0, 0, 300,
       220, CAIRO_FORMAT_ARGB32, 500, 380, CAIRO_FILTER_GOOD, {}, false, false},
      {"turned a quarter, past the edges", Turned(90, 1.1, 380, -30), 0, 0, 320, 300,
       CAIRO_FORMAT_RGB24, 640, 590, CAIRO_FILTER_GOOD, {}, false, true},
      {"flipped upside down", flipped, 0, 0, 444, 333,
       CAIRO_FORMAT_RGB24, 700, 520, CAIRO_FILTER_GOOD, {}, false, true},
      {"bilinear asked", Turned(12, 0.55, 60, 12), 0, 0, 400, 300,
       CAIRO_FORMAT_ARGB32, 311, 203, CAIRO_FILTER_BILINEAR, {}, false, true},
      {"nearest asked", Turned(-20, 0.6, 15, 90), 0, 0, 300, 200,
       CAIRO_FORMAT_RGB24, 150, 100, CAIRO_FILTER_NEAREST, {}, false, true},
      {"page clip on whole pixels cutting it", Turned(0, 1, -5.5, -7.25), 0, 0, 350, 270,
       CAIRO_FORMAT_RGB24, 900, 700, CAIRO_FILTER_GOOD,
       {{0, 0, 333, 250}, {10, 12, 320, 240}}, true, true},
      {"clip off whole pixels, clear of it", Turned(0, 1, 20.5, 30.5), 0, 0, 200, 150,
       CAIRO_FORMAT_ARGB32, 600, 450, CAIRO_FILTER_GOOD, {{0.3, 0.4, 332.6, 249.7}}, false, true},
      {"clip off whole pixels cutting it: left to cairo", Turned(0, 1, -5, -5), 0, 0, 350, 270,
       CAIRO_FORMAT_RGB24, 900, 700, CAIRO_FILTER_GOOD, {{0.5, 0.5, 300.5, 240.5}}, true, false},
      {"one to one: left to cairo", Turned(0, 1, 3, 4), 0, 0, 200, 150,
       CAIRO_FORMAT_RGB24, 200, 150, CAIRO_FILTER_GOOD, {}, false, false},
  };
  // clang-format on
  for (const Case& c : cases) ExpectAsCairo(c, kW, kH);
  // Opaque images held as gray levels: the bytes of the 32-bit image of those grays; a colour
  // painted through a stencil held as bits: those of its 32-bit image.
  for (const Case& c : cases)
    ExpectAsCairo(c, kW, kH, c.format == CAIRO_FORMAT_RGB24 ? Held::Gray : Held::Stencil);
}

// Drawings of every turn, scale and place: those the strips take give cairo's bytes.
TEST(ImageStrips, SampleAsCairoDoesOverRandomDrawings) {
  constexpr int kW = 211, kH = 157;
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<double> unit(0, 1);
  const cairo_filter_t filters[] = {CAIRO_FILTER_GOOD, CAIRO_FILTER_GOOD, CAIRO_FILTER_BILINEAR,
                                    CAIRO_FILTER_NEAREST, CAIRO_FILTER_FAST};
  int taken = 0, takenGray = 0, takenStencil = 0;
  for (int i = 0; i < 120; ++i) {
    Case c;
    c.name = "random drawing " + std::to_string(i);
    const double turn = rng() % 3 == 0 ? 90.0 * (rng() % 4) : 360 * unit(rng);
    c.ctm = Turned(turn, 0.3 + 2.5 * unit(rng), kW * unit(rng), kH * unit(rng));
    if (rng() % 4 == 0) c.ctm.xy += unit(rng) - 0.5;  // slanted
    c.destX = 40 * (unit(rng) - 0.5), c.destY = 40 * (unit(rng) - 0.5);
    c.destW = 20 + 250 * unit(rng), c.destH = 20 + 200 * unit(rng);
    c.format = rng() % 2 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    c.imageW = 2 + int(rng() % 500), c.imageH = 2 + int(rng() % 400);
    c.filter = filters[rng() % 5];
    if (rng() % 3 == 0) c.clips = {{double(rng() % 20), double(rng() % 20), kW - 3.0, kH - 5.0}};
    c.clipTouches = !c.clips.empty();
    // Whether the strips take it is theirs to say; what they take must be cairo's.
    const SurfacePtr probe = Noise(CAIRO_FORMAT_ARGB32, kW, kH, 11);
    const SurfacePtr image = Noise(c.format, c.imageW, c.imageH, 7);
    c.handled = DrawInStrips(c, probe.get(), image.get());
    taken += c.handled;
    ExpectAsCairo(c, kW, kH);
    if (c.format == CAIRO_FORMAT_RGB24) {
      const SurfacePtr grayProbe = Noise(CAIRO_FORMAT_ARGB32, kW, kH, 11);
      const GrayNoise gray = MakeGrayNoise(c.imageW, c.imageH, 7);
      takenGray += DrawInStrips(c, grayProbe.get(), nullptr, INT_MIN, INT_MAX, &gray);
      ExpectAsCairo(c, kW, kH, Held::Gray);
    } else {
      const SurfacePtr stencilProbe = Noise(CAIRO_FORMAT_ARGB32, kW, kH, 11);
      const GrayNoise stencil = MakeStencilNoise(c.imageW, c.imageH, 7);
      takenStencil += DrawInStrips(c, stencilProbe.get(), nullptr, INT_MIN, INT_MAX, &stencil);
      ExpectAsCairo(c, kW, kH, Held::Stencil);
    }
  }
  EXPECT_GT(taken, 30);  // many are the strips' to draw
  EXPECT_GT(takenGray, 10);
  EXPECT_GT(takenStencil, 10);
}

}  // namespace
}  // namespace vx::gfx
