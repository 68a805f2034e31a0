// The JBIG2 filter's own share of a page: the PBM hand-over from the decoding library, the
// netpbm reader, the BMP file and reading it back through the stream.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/base/memory_stream.h"
#include "engine/filters/jbig2_stream.h"

namespace {

// An embedded stream holding only the page information of a blank A4 page at 600 dpi, so the
// library's own work is small beside the filter's.
vx::Bytes BlankPage(uint32_t width, uint32_t height) {
  vx::Bytes b = {0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19};
  for (uint32_t v : {width, height, 600u, 600u})
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<uint8_t>(v >> shift));
  b.insert(b.end(), {0x01, 0, 0});
  return b;
}

void DecodePage(benchmark::State& state, bool withGlobals) {
  const vx::Bytes page = BlankPage(4960, 7016);
  auto globals = vx::TvxMemoryStream::FromBytes({});
  for (auto _ : state) {
    auto source = vx::TvxMemoryStream::FromBytes(page);
    vx::TvxJBIG2Stream s(source, withGlobals ? globals : nullptr, true);
    benchmark::DoNotOptimize(s.GetBitmapStream());
  }
}

void BM_Jbig2Page1Bit(benchmark::State& state) {
  DecodePage(state, false);
}
void BM_Jbig2Page8Bit(benchmark::State& state) {
  DecodePage(state, true);
}

// A stage over a decoded page, for reading its BMP file again and again.
struct DecodedPage {
  vx::RefPtr<vx::TvxMemoryStream> source = vx::TvxMemoryStream::FromBytes(BlankPage(4960, 7016));
  vx::TvxJBIG2Stream stream{source, nullptr, true};
  DecodedPage() { stream.GetBitmapStream(); }
};

void BM_Jbig2ReadBytewise(benchmark::State& state) {
  DecodedPage page;
  for (auto _ : state) {
    page.stream.Reset();
    uint64_t sum = 0;
    for (int c; (c = page.stream.GetChar()) >= 0;) sum += static_cast<uint64_t>(c);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Jbig2ReadAll(benchmark::State& state) {
  DecodedPage page;
  for (auto _ : state) {
    page.stream.Reset();
    benchmark::DoNotOptimize(page.stream.ReadAll());
  }
}

BENCHMARK(BM_Jbig2Page1Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2Page8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2ReadBytewise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2ReadAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
