#include "platform/graphics/image_strips.h"

#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/graphics/convolution_sampling.h"
#include "platform/graphics/image.h"

namespace vx::gfx {

namespace {

// Each step below computes what cairo 1.16 computes for an image drawn with cairo_fill, with
// the same arithmetic, so that pixman gets the same transform, filter and repeat, and samples
// every pixel alike.

// cairo's conversion to fixed point: the double rounded to the nearest 2^-bits, ties to even.
int32_t CairoFixed(double d, int fracBits) {
  const double sum = d + double(int64_t{1} << (52 - fracBits)) * 1.5;
  uint64_t bits;
  std::memcpy(&bits, &sum, sizeof bits);
  return int32_t(uint32_t(bits));
}
int32_t Fixed8(double d) {
  return CairoFixed(d, 8);
}
int32_t Fixed16(double d) {
  return CairoFixed(d, 16);
}

int FixedFloor(int32_t f) {
  return f >> 8;
}
int FixedCeil(int32_t f) {
  return f > 0 ? ((f - 1) >> 8) + 1 : -int(uint32_t(-int64_t{f}) >> 8);
}

struct IntRect {
  int x = 0, y = 0, width = 0, height = 0;
};

bool Intersect(IntRect& a, const IntRect& b) {
  const int x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
  const int x2 = std::min(a.x + a.width, b.x + b.width);
  const int y2 = std::min(a.y + a.height, b.y + b.height);
  if (x1 >= x2 || y1 >= y2) {
    a = {};
    return false;
  }
  a = {x1, y1, x2 - x1, y2 - y1};
  return true;
}

constexpr double kScalingEpsilon = 1.0 / 256;

// Whether `m` keeps the scale (its determinant is ±1 within cairo's epsilon). Such drawings are
// left to cairo: it samples the unturned and quarter-turned ones without the centre correction,
// and any other turn is not worth the risk.
bool HasUnityScale(const cairo_matrix_t& m) {
  const double det = m.xx * m.yy - m.yx * m.xy;
  return std::fabs(det * det - 1.0) < kScalingEpsilon;
}

bool UseBilinear(double x, double y, double t) {
  const double h = x * x + y * y;
  if (h < 1.0 / (0.75 * 0.75)) return true;
  return h > 3.99 && h < 4.01 && Fixed8(x * y) == 0 && (Fixed8(t) & 0xFF) == 0;
}

// The filter cairo samples with for `filter` under the pattern matrix `m` (which is not of unity
// scale, so never pixel-exact).
cairo_filter_t ReducedFilter(cairo_filter_t filter, const cairo_matrix_t& m) {
  if (filter == CAIRO_FILTER_GOOD && UseBilinear(m.xx, m.xy, m.x0) && UseBilinear(m.yx, m.yy, m.y0))
    return CAIRO_FILTER_BILINEAR;
  return filter;
}

// The source pixels cairo expects the drawing of `extents` to read, padded for the filter.
IntRect SampledArea(const cairo_matrix_t& m, cairo_filter_t filter, const IntRect& extents) {
  double x1 = extents.x + 0.5, y1 = extents.y + 0.5;
  double x2 = x1 + (extents.width - 1), y2 = y1 + (extents.height - 1);
  if (m.xy == 0. && m.yx == 0.) {
    // Each axis on its own: the two extreme points mapped.
    const auto axis = [](double& lo, double& hi, double scale, double offset) {
      if (scale != 1.) {
        const double a = lo * scale, b = hi * scale;
        lo = std::min(a, b);
        hi = std::max(a, b);
      }
      if (offset != 0.) lo += offset, hi += offset;
    };
    axis(x1, x2, m.xx, m.x0);
    axis(y1, y2, m.yy, m.y0);
  } else {
    double qx[4] = {x1, x2, x1, x2}, qy[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) cairo_matrix_transform_point(&m, &qx[i], &qy[i]);
    double minX = qx[0], maxX = qx[0], minY = qy[0], maxY = qy[0];
    for (int i = 1; i < 4; ++i) {
      if (qx[i] < minX) minX = qx[i];
      if (qx[i] > maxX) maxX = qx[i];
      if (qy[i] < minY) minY = qy[i];
      if (qy[i] > maxY) maxY = qy[i];
    }
    x1 = minX, y1 = minY, x2 = maxX, y2 = maxY;
  }
  double padx, pady;
  if (filter == CAIRO_FILTER_NEAREST || filter == CAIRO_FILTER_FAST) {
    padx = pady = 0.004;
  } else if (filter == CAIRO_FILTER_GOOD) {
    auto pad = [](double v) { return v <= 1.0 ? 0.495 : v >= 16.0 ? 7.92 : v * 0.495; };
    padx = pad(std::hypot(m.xx, m.xy));
    pady = pad(std::hypot(m.yx, m.yy));
  } else {
    padx = pady = 0.495;
  }
  constexpr double kMin = INT32_MIN >> 8, kMax = INT32_MAX >> 8;  // cairo's rectangle range
  x1 = std::max(std::floor(x1 - padx), kMin);
  y1 = std::max(std::floor(y1 - pady), kMin);
  x2 = std::min(std::floor(x2 + padx) + 1.0, kMax);
  y2 = std::min(std::floor(y2 + pady) + 1.0, kMax);
  return {int(x1), int(y1), int(x2 - x1), int(y2 - y1)};
}

// cairo's pattern matrix as a pixman transform and a whole-pixel offset: the translation is
// split between the two, then corrected until the centre (xc, yc) maps as the double matrix
// maps it. False where cairo would not use a transform of this kind.
bool PixmanTransform(const cairo_matrix_t& matrix, double xc, double yc, pixman_transform_t& t,
                     int& xOffset, int& yOffset) {
  xOffset = yOffset = 0;
  cairo_matrix_t m = matrix;
  cairo_matrix_translate(&m, 0, 0);
  if (m.x0 != 0.0 || m.y0 != 0.0) {
    double tx = m.x0, ty = m.y0;
    double norm = std::max(std::fabs(tx), std::fabs(ty));
    for (int i = -1; i < 2; i += 2) {
      for (int j = -1; j < 2; j += 2) {
        double den = (m.xx + i) * (m.yy + j) - m.xy * m.yx;
        if (std::fabs(den) < __DBL_EPSILON__) continue;
        double x = m.y0 * m.xy - m.x0 * (m.yy + j);
        double y = m.x0 * m.yx - m.y0 * (m.xx + i);
        den = 1 / den;
        x *= den;
        y *= den;
        const double newNorm = std::max(std::fabs(x), std::fabs(y));
        if (norm > newNorm) norm = newNorm, tx = x, ty = y;
      }
    }
    tx = std::floor(tx);
    ty = std::floor(ty);
    if (!(std::fabs(tx) < INT32_MAX && std::fabs(ty) < INT32_MAX)) return false;
    xOffset = int(-tx);
    yOffset = int(-ty);
    cairo_matrix_translate(&m, tx, ty);
  }
  t.matrix[0][0] = Fixed16(m.xx);
  t.matrix[0][1] = Fixed16(m.xy);
  t.matrix[0][2] = Fixed16(m.x0);
  t.matrix[1][0] = Fixed16(m.yx);
  t.matrix[1][1] = Fixed16(m.yy);
  t.matrix[1][2] = Fixed16(m.y0);
  t.matrix[2][0] = 0;
  t.matrix[2][1] = 0;
  t.matrix[2][2] = pixman_fixed_1;
  constexpr double kMaxInt = (pixman_fixed_1 >> 1) - pixman_fixed_e;
  for (double v : {m.xx, m.xy, m.x0, m.yx, m.yy, m.y0})
    if (!(std::fabs(v) <= kMaxInt)) return false;  // cairo fails the drawing
  cairo_matrix_t inv = m;
  if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return true;
  for (int round = 0; round < 5; ++round) {
    pixman_vector_t v;
    v.vector[0] = Fixed16(xc);
    v.vector[1] = Fixed16(yc);
    v.vector[2] = pixman_fixed_1;
    if (!pixman_transform_point_3d(&t, &v)) return true;
    double x = pixman_fixed_to_double(v.vector[0]);
    double y = pixman_fixed_to_double(v.vector[1]);
    cairo_matrix_transform_point(&inv, &x, &y);
    x -= xc;
    y -= yc;
    cairo_matrix_transform_distance(&m, &x, &y);
    const pixman_fixed_t dx = Fixed16(x), dy = Fixed16(y);
    t.matrix[0][2] -= dx;
    t.matrix[1][2] -= dy;
    if (dx == 0 && dy == 0) return true;
  }
  return true;
}

// One axis of the box filter cairo's GOOD filter downscales with.
void BoxFilter(double r, int width, int subsample, pixman_fixed_t* out) {
  const int phases = 1 << subsample;
  const double step = 1.0 / phases;
  pixman_fixed_t* p = out;
  auto box = [](double x, double r) {
    return std::max(0.0, std::min(std::min(r, 1.0), std::min((r + 1) / 2 - x, (r + 1) / 2 + x)));
  };
  if (width <= 1) {
    for (int i = 0; i < phases; ++i) *p++ = pixman_fixed_1;
    return;
  }
  for (int i = 0; i < phases; ++i) {
    const double frac = (i + .5) * step;
    const double x1 = std::ceil(frac - width / 2.0 - 0.5) - frac + 0.5;
    double total = 0;
    for (int j = 0; j < width; ++j) {
      const double v = box(x1 + j, r);
      total += v;
      p[j] = pixman_double_to_fixed(v);
    }
    total = 1 / total;
    pixman_fixed_t newTotal = 0;
    for (int j = 0; j < width; ++j) newTotal += (p[j] = pixman_fixed_t(p[j] * total));
    p[width / 2] += pixman_fixed_1 - newTotal;
    p += width;
  }
}

std::vector<pixman_fixed_t> BoxConvolution(double sx, double sy) {
  auto widthOf = [](double r) { return r < 1.0 ? 2 : int(std::ceil(r + 1)); };
  auto subsampleOf = [](double r, int width) {
    int s = 0;
    if (width > 1)
      while (r * (1 << s) <= 128.0) ++s;
    return s;
  };
  const int xw = widthOf(sx), yw = widthOf(sy);
  const int xs = subsampleOf(sx, xw), ys = subsampleOf(sy, yw);
  const int sizeX = (1 << xs) * xw, sizeY = (1 << ys) * yw;
  std::vector<pixman_fixed_t> params(size_t(4 + sizeX + sizeY));
  params[0] = pixman_int_to_fixed(xw);
  params[1] = pixman_int_to_fixed(yw);
  params[2] = pixman_int_to_fixed(xs);
  params[3] = pixman_int_to_fixed(ys);
  BoxFilter(sx, xw, xs, params.data() + 4);
  BoxFilter(sy, yw, ys, params.data() + 4 + sizeX);
  return params;
}

struct Sampling {
  pixman_transform_t transform;
  pixman_filter_t filter = PIXMAN_FILTER_GOOD;
  std::vector<pixman_fixed_t> params;
  int xOffset = 0, yOffset = 0;
};

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// A 32-bit image as the source cairo would composite: `pixels` (`stride` bytes apart) under
// the transform moved by whole pixels to (`left`, `top`) of the image. Each thread has one of
// its own, since pixman validates an image on first use.
PixmanImage SourceOver(uint32_t* pixels, int width, int height, int stride, bool hasAlpha,
                       const Sampling& s, int left = 0, int top = 0) {
  PixmanImage p(pixman_image_create_bits(hasAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, width,
                                         height, pixels, stride),
                pixman_image_unref);
  if (!p) return p;
  pixman_transform_t t = s.transform;
  // Whole pixels: pixman's fixed-point mapping of every point moves by exactly as much.
  t.matrix[0][2] -= pixman_int_to_fixed(left);
  t.matrix[1][2] -= pixman_int_to_fixed(top);
  if (!pixman_image_set_transform(p.get(), &t)) return PixmanImage(nullptr, nullptr);
  pixman_image_set_filter(p.get(), s.filter, s.params.empty() ? nullptr : s.params.data(),
                          int(s.params.size()));
  pixman_image_set_repeat(p.get(), PIXMAN_REPEAT_PAD);
  return p;
}

PixmanImage SourceFor(cairo_surface_t* image, const Sampling& s) {
  return SourceOver(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image)),
                    cairo_image_surface_get_width(image), cairo_image_surface_get_height(image),
                    cairo_image_surface_get_stride(image),
                    cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32, s);
}

// The part of a gray image or a stencil the destination's `width` x `rows` pixels from (x, y)
// read, as 32-bit pixels in `spread`, and pixman's source over it: pixman draws only 32-bit
// pixels with its fast paths. The part reaches a few pixels beyond the filter's own reach, or
// to the image's edge, so that the padding pixman repeats at its edges is never sampled
// unless the whole image's would be.
PixmanImage PartSourceFor(const StripImage& draw, const Sampling& s, int x, int y, int width,
                          int rows, std::vector<uint32_t>& spread) {
  const bool stencil = draw.stencil.bits != nullptr;
  const int imageW = stencil ? draw.stencil.width : draw.gray.width;
  const int imageH = stencil ? draw.stencil.height : draw.gray.height;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  const auto& m = s.transform.matrix;
  for (const double px : {x + 0.5, x + width - 0.5})
    for (const double py : {y + 0.5, y + rows - 0.5}) {
      const double sx = (m[0][0] * px + m[0][1] * py + m[0][2]) / 65536.0;
      const double sy = (m[1][0] * px + m[1][1] * py + m[1][2]) / 65536.0;
      minX = std::min(minX, sx), maxX = std::max(maxX, sx);
      minY = std::min(minY, sy), maxY = std::max(maxY, sy);
    }
  int reachX = 2, reachY = 2;
  if (s.filter == PIXMAN_FILTER_SEPARABLE_CONVOLUTION && s.params.size() >= 2)
    reachX += pixman_fixed_to_int(s.params[0]), reachY += pixman_fixed_to_int(s.params[1]);
  // Samples beyond an edge are the edge's pixels: the part holds at least those.
  const auto clampTo = [](double v, int lo, int hi) {
    return int(std::clamp(std::isfinite(v) ? v : 0.0, double(lo), double(hi)));
  };
  const int left = clampTo(std::floor(minX) - reachX, 0, imageW - 1);
  const int top = clampTo(std::floor(minY) - reachY, 0, imageH - 1);
  const int w = clampTo(std::ceil(maxX) + reachX + 1, left + 1, imageW) - left;
  const int h = clampTo(std::ceil(maxY) + reachY + 1, top + 1, imageH) - top;
  spread.resize(size_t(w) * size_t(h));
  for (int r = 0; r < h; ++r) {
    uint32_t* out = spread.data() + size_t(r) * size_t(w);
    if (stencil)
      SpreadStencil(draw.stencil.bits + ptrdiff_t{top + r} * draw.stencil.stride, size_t(left),
                    size_t(w), draw.stencil.paint | 0xFF000000u, 0, out);
    else
      SpreadGrays(draw.gray.levels + ptrdiff_t{top + r} * draw.gray.stride + left, size_t(w), out);
  }
  return SourceOver(spread.data(), w, h, w * 4, stencil && draw.stencil.hasAlpha, s, left, top);
}

}  // namespace

bool DrawImageInStrips(const StripImage& draw, const DevicePath& userPath, int threads) {
  cairo_surface_t* target = draw.target;
  cairo_surface_t* image = draw.image;
  const StripImage::Gray& gray = draw.gray;
  const StripImage::Stencil& stencil = draw.stencil;
  if (threads < 1 || !target) return false;
  const bool grayValid = gray.levels && gray.width > 0 && gray.height > 0 &&
                         gray.stride >= gray.width && gray.stride % 4 == 0;
  const bool stencilValid = stencil.bits && stencil.width > 0 && stencil.height > 0 &&
                            int64_t{stencil.stride} * 8 >= stencil.width && stencil.stride % 4 == 0;
  if (!image && !grayValid && !stencilValid) return false;
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      (image && cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  // Gray levels are opaque; so is a stencil whose every bit is set.
  const cairo_format_t imageFormat = image ? cairo_image_surface_get_format(image)
                                     : grayValid || !stencil.hasAlpha ? CAIRO_FORMAT_RGB24
                                                                      : CAIRO_FORMAT_ARGB32;
  if (imageFormat != CAIRO_FORMAT_ARGB32 && imageFormat != CAIRO_FORMAT_RGB24) return false;
  double ox, oy, scaleX, scaleY;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  if (ox != 0 || oy != 0 || scaleX != 1 || scaleY != 1) return false;
  if (image) {
    cairo_surface_get_device_offset(image, &ox, &oy);
    cairo_surface_get_device_scale(image, &scaleX, &scaleY);
    if (ox != 0 || oy != 0 || scaleX != 1 || scaleY != 1) return false;
  }
  if (draw.filter != CAIRO_FILTER_GOOD && draw.filter != CAIRO_FILTER_BILINEAR &&
      draw.filter != CAIRO_FILTER_NEAREST && draw.filter != CAIRO_FILTER_FAST)
    return false;
  const int width = cairo_image_surface_get_width(target);
  const int height = cairo_image_surface_get_height(target);
  const int imageW = image       ? cairo_image_surface_get_width(image)
                     : grayValid ? gray.width
                                 : stencil.width;
  const int imageH = image       ? cairo_image_surface_get_height(image)
                     : grayValid ? gray.height
                                 : stencil.height;
  if (imageW < 1 || imageH < 1) return false;

  // The matrix from device space to the image, as the pattern reaches the compositor.
  cairo_matrix_t ctmInverse = draw.ctm;
  if (cairo_matrix_invert(&ctmInverse) != CAIRO_STATUS_SUCCESS) return false;
  const bool identity = draw.ctm.xx == 1 && draw.ctm.yx == 0 && draw.ctm.xy == 0 &&
                        draw.ctm.yy == 1 && draw.ctm.x0 == 0 && draw.ctm.y0 == 0;
  cairo_matrix_t m = draw.pattern;
  if (!identity) cairo_matrix_multiply(&m, &ctmInverse, &draw.pattern);
  if (HasUnityScale(m)) return false;
  const cairo_filter_t filter = ReducedFilter(draw.filter, m);

  // The path as cairo holds it, in 24.8 fixed point, and the pixels it may reach.
  std::vector<std::pair<double, double>> device;
  bool rectilinear = true;  // every side along an axis, as cairo finds it in fixed point
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const DeviceFigure& f : userPath) {
    if (Curved(f)) return false;
    int32_t firstX = 0, firstY = 0, lastX = 0, lastY = 0;
    for (const DevicePoint& p : f.points) {
      double x = p.x, y = p.y;
      if (!identity) cairo_matrix_transform_point(&draw.ctm, &x, &y);
      // Well inside cairo's 24.8 fixed point, where its conversion is a plain rounding.
      if (!(std::fabs(x) < (1 << 22) && std::fabs(y) < (1 << 22))) return false;
      device.emplace_back(x, y);
      const int32_t fx = Fixed8(x), fy = Fixed8(y);
      minX = std::min(minX, fx), maxX = std::max(maxX, fx);
      minY = std::min(minY, fy), maxY = std::max(maxY, fy);
      if (&p == &f.points.front()) {
        firstX = fx, firstY = fy;
      } else if (fx != lastX && fy != lastY) {
        rectilinear = false;
      }
      lastX = fx, lastY = fy;
    }
    if (!f.points.empty() && lastX != firstX && lastY != firstY) rectilinear = false;
  }
  if (!(minX < maxX && minY < maxY)) return false;
  // cairo's clip extents: each box's sides in fixed point, rounded out.
  IntRect bounded{0, 0, width, height};
  std::vector<std::array<int32_t, 4>> clips;
  for (const auto& box : draw.clipBoxes) {
    const std::array<int32_t, 4> f{Fixed8(box[0]), Fixed8(box[1]), Fixed8(box[2]), Fixed8(box[3])};
    if (draw.clipTouches &&
        std::any_of(f.begin(), f.end(), [](int32_t v) { return (v & 0xFF) != 0; }))
      return false;
    if (!(f[0] < f[2] && f[1] < f[3])) return false;  // all clipped: left to cairo
    clips.push_back(f);
    if (!Intersect(bounded, {FixedFloor(f[0]), FixedFloor(f[1]), FixedCeil(f[2]) - FixedFloor(f[0]),
                             FixedCeil(f[3]) - FixedFloor(f[1])}))
      return false;
  }
  const IntRect mask{FixedFloor(minX), FixedFloor(minY), FixedCeil(maxX) - FixedFloor(minX),
                     FixedCeil(maxY) - FixedFloor(minY)};
  // A slanted path that reaches past the surface or the clip is cut to them as a polygon, and
  // cairo then composites only what is left of it, whose extents it finds edge by edge: that
  // area, and so the transform's centre, is left to cairo.
  const IntRect open = bounded;
  if (!rectilinear && !(mask.x >= open.x && mask.y >= open.y &&
                        int64_t{mask.x} + mask.width <= int64_t{open.x} + open.width &&
                        int64_t{mask.y} + mask.height <= int64_t{open.y} + open.height))
    return false;
  if (!Intersect(bounded, mask)) return true;  // nothing of it on the surface

  Sampling s;
  const double xc = bounded.x + bounded.width / 2., yc = bounded.y + bounded.height / 2.;
  if (!PixmanTransform(m, xc, yc, s.transform, s.xOffset, s.yOffset)) return false;
  // A drawing that samples one pixel is painted in its colour; the repeat stays the pattern's.
  const IntRect sample = SampledArea(m, filter, bounded);
  if (sample.width == 1 && sample.height == 1) return false;
  switch (filter) {
    case CAIRO_FILTER_FAST:
      s.filter = PIXMAN_FILTER_FAST;
      break;
    case CAIRO_FILTER_NEAREST:
      s.filter = PIXMAN_FILTER_NEAREST;
      break;
    case CAIRO_FILTER_BILINEAR:
      s.filter = PIXMAN_FILTER_BILINEAR;
      break;
    default: {
      double dx = std::hypot(m.xx, m.xy), dy = std::hypot(m.yx, m.yy);
      if (!(dx < 0x7FFF)) dx = 0x7FFF;
      if (!(dy < 0x7FFF)) dy = 0x7FFF;
      dx = std::min(dx, 16.0);
      dy = std::min(dy, 16.0);
      if (dx < 1.0 / 0.75) dx = 1.0;
      if (dy < 1.0 / 0.75) dy = 1.0;
      s.filter = PIXMAN_FILTER_SEPARABLE_CONVOLUTION;
      s.params = BoxConvolution(dx, dy);
      break;
    }
  }

  // Strips of rows: each sampled into rows of its own, then laid through the path onto the
  // target's rows, which cairo reaches as the whole surface's, moved by whole rows.
  constexpr int kStripRows = 16;
  // pixman's box filter is the dearest part of a downscaled image; it is sampled here with the
  // same arithmetic, faster. Other filters stay with pixman.
  std::optional<ConvolutionSampler> convolution;
  if (s.filter == PIXMAN_FILTER_SEPARABLE_CONVOLUTION) {
    if (image)
      convolution = ConvolutionSampler::For(
          reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image)), imageW, imageH,
          cairo_image_surface_get_stride(image), imageFormat == CAIRO_FORMAT_ARGB32, s.transform,
          s.params);
    else if (grayValid)
      convolution = ConvolutionSampler::ForGray(gray.levels, imageW, imageH, gray.stride,
                                                s.transform, s.params);
    else
      convolution = ConvolutionSampler::ForStencil(stencil.bits, imageW, imageH, stencil.stride,
                                                   stencil.paint, s.transform, s.params);
  }
  if (!image && !convolution) {
    // A gray image's or a stencil's part a strip reads is spread to 32-bit pixels for pixman;
    // one turned so that its strips read most of it is left to cairo, spread whole once.
    const auto& m = s.transform.matrix;
    const int reach = 8 + (s.params.size() >= 2
                               ? pixman_fixed_to_int(s.params[0]) + pixman_fixed_to_int(s.params[1])
                               : 0);
    const double spanX =
        (std::fabs(m[0][0]) * bounded.width + std::fabs(m[0][1]) * kStripRows) / 65536.0;
    const double spanY =
        (std::fabs(m[1][0]) * bounded.width + std::fabs(m[1][1]) * kStripRows) / 65536.0;
    const double part =
        std::min(spanX + reach, double(imageW)) * std::min(spanY + reach, double(imageH));
    if (part > std::max(double(1 << 20), double(imageW) * imageH / 4)) return false;
  }
  const int first = std::max(bounded.y, draw.rowsTop);
  const int last = int(std::min<int64_t>(int64_t{bounded.y} + bounded.height, draw.rowsBottom));
  if (first >= last) return true;  // nothing in the rows asked for
  const int strips = (last - first + kStripRows - 1) / kStripRows;
  threads = std::min(threads, strips);
  cairo_surface_flush(target);
  if (image) cairo_surface_flush(image);
  uint8_t* const targetData = cairo_image_surface_get_data(target);
  const int targetStride = cairo_image_surface_get_stride(target);
  const int stripStride = bounded.width * 4;
  // Everything a thread needs is made before any strip is drawn: a drawing cannot be given back
  // to cairo once part of it is on the target.
  struct Worker {
    PixmanImage source{nullptr, nullptr};
    std::vector<uint32_t> rows;
    PixmanImage sampled{nullptr, nullptr};
    std::vector<uint32_t> spread;  // the part of a gray image or a stencil a strip reads
  };
  std::vector<Worker> workers;
  try {
    workers.resize(static_cast<size_t>(threads));
    for (Worker& w : workers) {
      if (image) w.source = SourceFor(image, s);
      w.rows.resize(size_t(bounded.width) * kStripRows);
      w.sampled = PixmanImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, bounded.width, kStripRows,
                                                       w.rows.data(), stripStride),
                              pixman_image_unref);
      if ((image && !w.source) || !w.sampled) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::atomic<int> next{0};
  const auto work = [&](Worker& w) {
    for (int strip; (strip = next++) < strips;) {
      const int top = first + strip * kStripRows;
      const int count = std::min(kStripRows, last - top);
      if (!convolution ||
          !convolution->Sample(bounded.x + s.xOffset, top + s.yOffset, bounded.width, count,
                               w.rows.data(), bounded.width)) {
        if (!image) {
          try {
            w.source = PartSourceFor(draw, s, bounded.x + s.xOffset, top + s.yOffset, bounded.width,
                                     count, w.spread);
          } catch (const std::bad_alloc&) {
            w.source.reset();
          }
          // Without memory for its part, the strip lays nothing.
          if (!w.source) std::fill(w.rows.begin(), w.rows.end(), 0u);
        }
        if (w.source)
          pixman_image_composite32(PIXMAN_OP_SRC, w.source.get(), nullptr, w.sampled.get(),
                                   bounded.x + s.xOffset, top + s.yOffset, 0, 0, 0, 0,
                                   bounded.width, count);
      }
      const Surface band(
          cairo_image_surface_create_for_data(targetData + int64_t{targetStride} * top,
                                              CAIRO_FORMAT_ARGB32, width, count, targetStride),
          cairo_surface_destroy);
      const Surface sampled(cairo_image_surface_create_for_data(
                                reinterpret_cast<uint8_t*>(w.rows.data()), CAIRO_FORMAT_ARGB32,
                                bounded.width, count, stripStride),
                            cairo_surface_destroy);
      cairo_surface_set_device_offset(band.get(), 0, -top);
      cairo_t* cr = cairo_create(band.get());
      cairo_set_antialias(cr, draw.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      if (draw.clipTouches) {
        // On whole pixels, so the clip only bounds what is composited, as on the whole surface.
        for (const auto& f : clips) {
          cairo_rectangle(cr, f[0] >> 8, f[1] >> 8, (f[2] - f[0]) >> 8, (f[3] - f[1]) >> 8);
          cairo_clip(cr);
        }
      }
      size_t at = 0;
      for (const DeviceFigure& f : userPath) {
        for (size_t i = 0; i < f.points.size(); ++i, ++at) {
          if (i == 0)
            cairo_move_to(cr, device[at].first, device[at].second);
          else
            cairo_line_to(cr, device[at].first, device[at].second);
        }
        if (f.closed && !f.points.empty()) cairo_close_path(cr);
      }
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(sampled.get());
      cairo_matrix_t toRows;
      cairo_matrix_init_translate(&toRows, -bounded.x, -top);
      cairo_pattern_set_matrix(pattern, &toRows);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
      cairo_set_source(cr, pattern);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
      cairo_pattern_destroy(pattern);
      cairo_destroy(cr);
      cairo_surface_finish(band.get());
    }
  };
  {
    std::vector<std::jthread> helpers;
    try {
      for (int i = 1; i < threads; ++i) helpers.emplace_back(work, std::ref(workers[size_t(i)]));
    } catch (...) {
      // Fewer threads than asked: the strips are shared among those there are.
    }
    work(workers[0]);
  }
  cairo_surface_mark_dirty(target);
  return true;
}

}  // namespace vx::gfx
