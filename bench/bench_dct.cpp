// The engine's JPEG decoder against libjpeg-turbo on a 4000 x 3000 photograph-like image,
// baseline 4:2:0 and progressive. libjpeg runs with the accurate integer transform and
// upsampling by replication (djpeg -dct int -nosmooth), the same work the engine does.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/base/memory_stream.h"
#include "engine/filters/dct_stream.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth shading, texture and hard edges, roughly as compressible as a photograph.
std::vector<uint8_t> Picture() {
  // Three bytes per pixel: 36 000 000 bytes.
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t seed = 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top 4 bits minus 8 give noise from -8 to 7.
      const int noise = static_cast<int>(seed >> 28) - 8;
      // wave lies in -1..1, so red before noise ranges from 38 to 218.
      const double wave = std::sin(x / 37.0) * std::cos(y / 23.0);
      // Blocks of 97 × 61 pixels along one diagonal band in three get 60 more green, giving hard
      // edges.
      const bool tile = ((x / 97) + (y / 61)) % 3 == 0;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      const int r = static_cast<int>(128 + 90 * wave) + noise;
      const int g = (x * 255 / kWidth + (tile ? 60 : 0)) + noise / 2;
      const int b = static_cast<int>(100 + 80 * std::sin((x + y) / 150.0)) - noise;
      // The clamps keep every channel in a byte: green can reach 254 + 60 + 3.
      p[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    }
  }
  return rgb;
}

std::vector<uint8_t> Compress(bool progressive) {
  static const std::vector<uint8_t> rgb = Picture();
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Size, components and colour space are set first because jpeg_set_defaults chooses its defaults
  // from in_color_space.
  jpeg_set_defaults(&c);  // 4:2:0
  jpeg_set_quality(&c, 85, TRUE);
  // Replaces the single scan with a progressive scan script; it follows jpeg_set_defaults, which
  // clears any scan script.
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // libjpeg takes non-const rows but only reads the input, so the const_cast changes the type
    // alone.
    JSAMPROW row = const_cast<uint8_t*>(&rgb[static_cast<size_t>(c.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The destination buffer was allocated by libjpeg; it is copied out and then released with free.
  std::vector<uint8_t> jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

const std::vector<uint8_t>& Jpeg(bool progressive) {
  // Both images are built on the first call, which each benchmark makes before its timed loop, so
  // compression is never timed.
  static const std::vector<uint8_t> baseline = Compress(false);
  static const std::vector<uint8_t> prog = Compress(true);
  return progressive ? prog : baseline;
}

void Engine(benchmark::State& state, bool progressive) {
  const auto& jpeg = Jpeg(progressive);
  auto window = vx::TvxMemoryStream::FromBytes(jpeg);
  auto stream = vx::MakeRef<vx::TvxDCTStream>(window, -1);
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
  for (auto _ : state) {
    // Reset rewinds the decoder to the start of the data, so each iteration decodes the whole
    // image.
    stream->Reset();
    int64_t total = 0;
    while (const int64_t got = stream->ReadBytes(row.data(), static_cast<int64_t>(row.size()))) {
      total += got;
    }
    // 36 000 000 bytes are expected; any shortfall marks the run as failed.
    if (total != int64_t{kWidth} * kHeight * 3) state.SkipWithError("short output");
    benchmark::DoNotOptimize(row.data());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}

void Libjpeg(benchmark::State& state, bool progressive) {
  const auto& jpeg = Jpeg(progressive);
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
  for (auto _ : state) {
    // Each iteration builds and tears down its own decompressor, so setup and header parsing are
    // timed.
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Set after jpeg_read_header, which fills in default decompression parameters that would
    // otherwise override these.
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(row.data());
  }
}

BENCHMARK_CAPTURE(Engine, Baseline420, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libjpeg, Baseline420, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, Progressive, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libjpeg, Progressive, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
