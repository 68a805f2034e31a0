// Recording a page as a metafile and playing it onto a bitmap, against drawing the same
// directly with cairo: a page of 50 000 path segments and a page holding one large image. And
// a large image shrunk with the box filter, by pixman and by our own sampler.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/convolution_sampling.h"
#include "platform/graphics/jpeg_codec.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/metafile_recorder.h"

namespace {

using namespace vx::gfx;

// A letter page at 150 dpi.
constexpr int kPageW = 1275, kPageH = 1650;

struct Segment {
  bool curve;
  PointF p[3];  // line end, or two controls and the end
};
struct Shape {
  PointF start;
  std::vector<Segment> segments;
  bool stroke;
  Argb color;
};

// 500 shapes of 100 segments, half lines and half Béziers; half filled, half stroked.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = [] {
    std::vector<Shape> out;
    uint32_t seed = 12345;
    auto rnd = [&seed](float range) {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24) * range;
    };
    for (int s = 0; s < 500; ++s) {
      Shape shape;
      const float cx = rnd(612), cy = rnd(792);
      shape.start = {cx, cy};
      for (int i = 0; i < 100; ++i) {
        Segment seg;
        seg.curve = i % 2;
        for (PointF& p : seg.p) p = {cx + rnd(60) - 30, cy + rnd(60) - 30};
        shape.segments.push_back(seg);
      }
      shape.stroke = s % 2;
      shape.color = MakeArgb(255, uint8_t(rnd(255)), uint8_t(rnd(255)), uint8_t(rnd(255)));
      out.push_back(std::move(shape));
    }
    return out;
  }();
  return shapes;
}

// PDF user space (points, y up) to pixels, as the device sets it.
constexpr double kScale = 150.0 / 72.0;

void BM_PathsRecordAndPlay(benchmark::State& state) {
  for (auto _ : state) {
    RecordingGraphics g(MetafileType::EmfPlusDual, kPageW, kPageH, 150, 150);
    g.SetPageUnit(PageUnit::Pixel);
    g.SetPixelOffsetMode(PixelOffsetMode::Half);
    g.SetSmoothingMode(SmoothingMode::AntiAlias);
    g.SetWorldTransform({kScale, 0, 0, kScale, 0, kPageH});
    Pen pen;
    pen.width = 1.5f;
    for (const Shape& s : Shapes()) {
      Path path(FillMode::Winding);
      PointF at{s.start.x, -s.start.y};
      for (const Segment& seg : s.segments) {
        if (seg.curve) {
          const PointF c1{seg.p[0].x, -seg.p[0].y}, c2{seg.p[1].x, -seg.p[1].y},
              end{seg.p[2].x, -seg.p[2].y};
          path.AddBezier(at, c1, c2, end);
          at = end;
        } else {
          const PointF end{seg.p[0].x, -seg.p[0].y};
          path.AddLine(at, end);
          at = end;
        }
      }
      path.CloseFigure();
      if (s.stroke) {
        pen.color = s.color;
        g.DrawPath(pen, path);
      } else {
        g.FillPath({s.color}, path);
      }
    }
    MetafilePtr mf = g.Finish();
    Bitmap bitmap = RenderMetafile(*mf, kPageW, kPageH);
    benchmark::DoNotOptimize(bitmap.Data());
  }
}
BENCHMARK(BM_PathsRecordAndPlay)->Unit(benchmark::kMillisecond);

void SetSource(cairo_t* cr, Argb c) {
  cairo_set_source_rgba(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0,
                        AlphaOf(c) / 255.0);
}

void BM_PathsDirectCairo(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> pixels(size_t(kPageW) * kPageH * 4, 0xFF);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels.data(), CAIRO_FORMAT_ARGB32, kPageW, kPageH, kPageW * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_matrix_t m;
    cairo_matrix_init(&m, kScale, 0, 0, kScale, 0, kPageH);
    for (const Shape& s : Shapes()) {
      cairo_set_matrix(cr, &m);
      cairo_move_to(cr, s.start.x, -s.start.y);
      for (const Segment& seg : s.segments) {
        if (seg.curve)
          cairo_curve_to(cr, seg.p[0].x, -seg.p[0].y, seg.p[1].x, -seg.p[1].y, seg.p[2].x,
                         -seg.p[2].y);
        else
          cairo_line_to(cr, seg.p[0].x, -seg.p[0].y);
      }
      cairo_close_path(cr);
      SetSource(cr, s.color);
      if (s.stroke) {
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
      } else {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
      }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PathsDirectCairo)->Unit(benchmark::kMillisecond);

// A 2400 × 3000 photograph-like image filling the page.
constexpr int kImageW = 2400, kImageH = 3000;

const std::vector<uint32_t>& ImagePixels() {
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(size_t(kImageW) * kImageH);
    for (int y = 0; y < kImageH; ++y)
      for (int x = 0; x < kImageW; ++x)
        p[size_t(y) * kImageW + x] = MakeArgb(255, uint8_t(x), uint8_t(y), uint8_t(x ^ y));
    return p;
  }();
  return pixels;
}

// The page of the image benchmarks: the image scaled to fill a letter page, recorded as the
// device records it (page transform, then the image's matrix, then the unit square) and played.
void RecordAndPlayFilling(const ImagePtr& image) {
  RecordingGraphics g(MetafileType::EmfPlusDual, kPageW, kPageH, 150, 150);
  g.SetPageUnit(PageUnit::Pixel);
  g.SetPixelOffsetMode(PixelOffsetMode::Half);
  g.SetInterpolationMode(InterpolationMode::HighQuality);
  g.SetWorldTransform({kScale, 0, 0, kScale, 0, kPageH});
  g.MultiplyWorldTransform({612, 0, 0, 792, 0, 0});
  g.DrawImage(image, {0, -1, 1, 1}, {0, 0, float(image->Width()), float(image->Height())});
  MetafilePtr mf = g.Finish();
  Bitmap bitmap = RenderMetafile(*mf, kPageW, kPageH);
  benchmark::DoNotOptimize(bitmap.Data());
}

// The same directly: the pixels copied into a cairo surface of their own, scaled onto a white
// page.
void DrawFillingDirectly(const uint32_t* pixels, int w, int h) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  uint8_t* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < h; ++y)
    std::memcpy(data + size_t(y) * stride, pixels + size_t(y) * w, size_t(w) * 4);
  cairo_surface_mark_dirty(image);
  std::vector<uint8_t> page(size_t(kPageW) * kPageH * 4, 0xFF);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(page.data(), CAIRO_FORMAT_ARGB32,
                                                                 kPageW, kPageH, kPageW * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, double(kPageW) / w, double(kPageH) / h);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_surface_destroy(image);
  benchmark::DoNotOptimize(page.data());
}

void BM_ImageRecordAndPlay(benchmark::State& state) {
  for (auto _ : state) RecordAndPlayFilling(Image::FromPixels(kImageW, kImageH, ImagePixels()));
}
BENCHMARK(BM_ImageRecordAndPlay)->Unit(benchmark::kMillisecond);

void BM_ImageDirectCairo(benchmark::State& state) {
  for (auto _ : state) DrawFillingDirectly(ImagePixels().data(), kImageW, kImageH);
}
BENCHMARK(BM_ImageDirectCairo)->Unit(benchmark::kMillisecond);

// The same picture as JPEG data, as a PDF's DCT images reach the device: stored unchanged in the
// metafile and decoded at playback, against decoding and drawing it directly.
const vx::Bytes& JpegData() {
  static const vx::Bytes data = [] {
    std::vector<uint8_t> bgr(size_t(kImageW) * kImageH * 3);
    for (size_t i = 0; i < ImagePixels().size(); ++i) {
      const uint32_t p = ImagePixels()[i];
      bgr[i * 3] = uint8_t(p), bgr[i * 3 + 1] = uint8_t(p >> 8), bgr[i * 3 + 2] = uint8_t(p >> 16);
    }
    return EncodeJpegBgr(bgr.data(), kImageW, kImageH, kImageW * 3, 85, 300, 300);
  }();
  return data;
}

void BM_JpegRecordAndPlay(benchmark::State& state) {
  for (auto _ : state) RecordAndPlayFilling(Image::FromEncoded(JpegData()));
}
BENCHMARK(BM_JpegRecordAndPlay)->Unit(benchmark::kMillisecond);

void BM_JpegDirectCairo(benchmark::State& state) {
  for (auto _ : state) {
    int w = 0, h = 0;
    const vx::PixelBytes pixels = DecodeJpegArgb(JpegData().data(), JpegData().size(), w, h);
    DrawFillingDirectly(reinterpret_cast<const uint32_t*>(pixels.data()), w, h);
  }
}
BENCHMARK(BM_JpegDirectCairo)->Unit(benchmark::kMillisecond);

// A large image shrunk by two thirds with the box filter cairo's GOOD filter uses, one thread:
// pixman's own sampling against ours, which gives its bytes.
struct Shrinking {
  static constexpr int kSourceW = 3000, kSourceH = 600, kOutW = 2000, kOutH = 400;
  std::vector<uint32_t> source = std::vector<uint32_t>(size_t(kSourceW) * kSourceH);
  std::vector<uint32_t> out = std::vector<uint32_t>(size_t(kOutW) * kOutH);
  pixman_transform_t transform;
  std::vector<pixman_fixed_t> params;
  Shrinking() {
    uint32_t seed = 1;
    for (uint32_t& p : source) p = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.5),
                                pixman_double_to_fixed(1.5));
    int n = 0;
    pixman_fixed_t* f = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(1.5), pixman_double_to_fixed(1.5), PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 7, 7);
    params.assign(f, f + n);
    free(f);
  }
};

void BM_BoxShrinkPixman(benchmark::State& state) {
  Shrinking s;
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, s.kSourceW, s.kSourceH,
                                                 s.source.data(), s.kSourceW * 4);
  pixman_image_set_transform(src, &s.transform);
  pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, s.params.data(),
                          int(s.params.size()));
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, s.kOutW, s.kOutH, s.out.data(), s.kOutW * 4);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, s.kOutW, s.kOutH);
  pixman_image_unref(dst);
  pixman_image_unref(src);
  state.SetItemsProcessed(state.iterations() * s.kOutW * s.kOutH);
}
BENCHMARK(BM_BoxShrinkPixman)->Unit(benchmark::kMillisecond);

void BM_BoxShrinkOwn(benchmark::State& state) {
  Shrinking s;
  const auto sampler = ConvolutionSampler::For(s.source.data(), s.kSourceW, s.kSourceH,
                                               s.kSourceW * 4, false, s.transform, s.params);
  if (!sampler) return state.SkipWithError("the sampler refused the filter");
  for (auto _ : state) sampler->Sample(0, 0, s.kOutW, s.kOutH, s.out.data(), s.kOutW);
  state.SetItemsProcessed(state.iterations() * s.kOutW * s.kOutH);
}
BENCHMARK(BM_BoxShrinkOwn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
