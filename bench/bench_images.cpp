// Decoding whole images into the 32-bit pixels the device draws: a 3000 x 4000 CMYK JPEG, a
// 300 dpi CCITT page, a 3000 x 4000 8-bit Indexed image and a 2000 x 1500 16-bit RGB image.
// The pages come from bench/data/make_image_pages.py, written into the folder that
// RASTRIX_IMAGE_BENCH_DIR names (default /tmp/rastrix_image_bench); a missing page is skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/platform_stream.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"
#include "engine/render/image.h"

namespace {

std::string PagePath(const char* name) {
  const char* dir = std::getenv("RASTRIX_IMAGE_BENCH_DIR");
  return std::string(dir ? dir : "/tmp/rastrix_image_bench") + "/" + name;
}

void DecodeImage(benchmark::State& state, const char* file) {
  const std::string path = PagePath(file);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("run bench/data/make_image_pages.py first");
    return;
  }
  vx::TvxPDDocument doc;
  doc.Load(std::make_shared<vx::TFileStream>(path, vx::TFileStream::Mode::Read));
  vx::TvxPDDictionary* resources =
      vx::AsDictionary(doc.GetPage(1)->GetObject()->GetValue("Resources"));
  vx::TvxPDDictionary* xobjects = vx::AsDictionary(resources->GetValue("XObject"));
  vx::TvxPDBaseObject* stream = xobjects->GetValue("Im0");
  int64_t pixels = 0;
  for (auto _ : state) {
    vx::TvxPDImage image(&doc, nullptr, stream);
    vx::BmpImage bitmap;
    if (!image.DecodeToBitmap(bitmap, true)) state.SkipWithError("image not decoded");
    pixels += int64_t{bitmap.width} * bitmap.height;
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_CmykJpeg3000x4000(benchmark::State& state) {
  DecodeImage(state, "cmyk_jpeg.pdf");
}
void BM_CcittPage300dpi(benchmark::State& state) {
  DecodeImage(state, "ccitt_page.pdf");
}
void BM_Indexed8Bit3000x4000(benchmark::State& state) {
  DecodeImage(state, "indexed8.pdf");
}
void BM_Rgb16Bit2000x1500(benchmark::State& state) {
  DecodeImage(state, "rgb16.pdf");
}

BENCHMARK(BM_CmykJpeg3000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CcittPage300dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indexed8Bit3000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb16Bit2000x1500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
