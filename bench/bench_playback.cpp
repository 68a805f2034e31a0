// Text pages converted as the program converts them at Medium quality (200 pixels per inch),
// with the glyph mask cache and without it: playing one page's recording, and converting the
// whole file to BMP files (load, record, play, write), beside `mutool draw -r 200` of the same
// pages to PPM (whole process). Each glyph is a filled outline in the recording; the cache
// rasterises each outline once per size and sub-pixel phase and blits it afterwards.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/component/pdf_document.h"
#include "engine/model/document.h"
#include "platform/graphics/glyph_mask_cache.h"
#include "platform/graphics/metafile_player.h"

namespace {

constexpr int kDpi = 150;  // on a 96 pixels-per-inch screen: 200 pixels per inch

// Papers set with TeX fonts (one of fourteen pages, one of three), an office document in
// Times New Roman and one in Calibri.
constexpr const char* kFiles[] = {"tracemonkey.pdf", "026-latex-multicolumn_multicolumn.pdf",
                                  "issue6127.pdf", "issue13242.pdf"};

std::string CorpusFile(const char* name) {
  return std::string(RASTRIX_CORPUS_DIR) + "/pdf/" + name;
}

std::string TempDir(const char* name) {
  const auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(dir);
  return dir.string();
}

// range(1): 0 plays without the cache, 1 with it warm (blits only), 2 with it emptied before
// every play (each outline masked once: what a page of new glyphs costs).
size_t CacheCapacity(benchmark::State& state) {
  return state.range(1) ? vx::gfx::GlyphMaskCache::kDefaultCapacity : 0;
}

const char* CacheLabel(benchmark::State& state) {
  switch (state.range(1)) {
    case 0:
      return " uncached";
    case 1:
      return " cached";
    default:
      return " cold cache";
  }
}

std::unique_ptr<vx::TvxPDFDocument> Load(benchmark::State& state, const char* file) {
  auto pdf = std::make_unique<vx::TvxPDFDocument>();
  try {
    if (!std::filesystem::exists(CorpusFile(file)) || !pdf->LoadFromFile(CorpusFile(file))) {
      state.SkipWithError("corpus file not available");
      return nullptr;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
  state.SetLabel(std::string(file) + CacheLabel(state));
  return pdf;
}

// The first page's recording played onto its bitmap.
void BM_PlayFirstPage(benchmark::State& state) {
  const char* file = kFiles[state.range(0)];
  auto pdf = Load(state, file);
  if (!pdf) return;
  vx::gfx::GlyphMaskCache::Shared().SetCapacity(CacheCapacity(state));
  auto mf = pdf->GetDocument()->RecordPage(1, kDpi, kDpi, 0, true, true);
  auto bitmap = pdf->RenderToBitmap(1, kDpi, kDpi, 0);
  for (auto _ : state) {
    std::fill_n(reinterpret_cast<uint32_t*>(bitmap->Pixels.Data()),
                size_t(bitmap->Pixels.Width()) * bitmap->Pixels.Height(), 0xFFFFFFFFu);
    if (state.range(1) == 2) {
      vx::gfx::GlyphMaskCache::Shared().SetCapacity(0);
      vx::gfx::GlyphMaskCache::Shared().SetCapacity(CacheCapacity(state));
    }
    if (mf) vx::gfx::PlayMetafile(*mf, bitmap->Pixels, 0);
    benchmark::ClobberMemory();
  }
  vx::gfx::GlyphMaskCache::Shared().SetCapacity(vx::gfx::GlyphMaskCache::kDefaultCapacity);
}

// Every page of the file to BMP files, starting from an empty cache of `capacity` bytes; the
// counters give the cache's lookups and misses per conversion.
void ConvertFile(benchmark::State& state, const char* file, size_t capacity) {
  const std::string dir = TempDir("bench_playback_whole");
  vx::TvxImageProperties props;
  props.XResolution = props.YResolution = kDpi;
  auto& cache = vx::gfx::GlyphMaskCache::Shared();
  const auto before = cache.Counted();
  for (auto _ : state) {
    cache.SetCapacity(0);
    cache.SetCapacity(capacity);
    vx::TvxPDFDocument pdf;
    pdf.LoadFromFile(CorpusFile(file));
    pdf.SaveAsImage("", vx::ofBMP, dir, "", &props);
  }
  const auto after = cache.Counted();
  const double runs = double(std::max<int64_t>(1, state.iterations()));
  state.counters["lookups"] = double(after.lookups - before.lookups) / runs;
  state.counters["misses"] = double(after.misses - before.misses) / runs;
  std::filesystem::remove_all(dir);
  cache.SetCapacity(vx::gfx::GlyphMaskCache::kDefaultCapacity);
}

void BM_ConvertFile(benchmark::State& state) {
  const char* file = kFiles[state.range(0)];
  if (!Load(state, file)) return;
  ConvertFile(state, file, CacheCapacity(state));
}

// The cache's bound against its hit rate: the first file with 1 to 32 MB.
void BM_ConvertFileWithCapacity(benchmark::State& state) {
  if (!Load(state, kFiles[0])) return;
  state.SetLabel(std::string(kFiles[0]) + " " + std::to_string(state.range(1)) + " MB");
  ConvertFile(state, kFiles[0], size_t(state.range(1)) << 20);
}

void BM_MutoolDrawFile(benchmark::State& state) {
  const char* file = kFiles[state.range(0)];
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
    state.SkipWithError("mutool is not installed");
    return;
  }
  if (!std::filesystem::exists(CorpusFile(file))) {
    state.SkipWithError("corpus file not available");
    return;
  }
  state.SetLabel(file);
  const std::string dir = TempDir("bench_playback_mutool");
  const std::string command =
      "mutool draw -q -r 200 -o '" + dir + "/page%d.ppm' '" + CorpusFile(file) + "' 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("mutool failed");
  std::filesystem::remove_all(dir);
}

void FilesWithAndWithoutCache(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < int(std::size(kFiles)); ++i)
    for (int cached : {0, 1}) b->Args({i, cached});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void Files(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < int(std::size(kFiles)); ++i) b->Args({i, 0});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void FilesWithWarmAndColdCache(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < int(std::size(kFiles)); ++i)
    for (int cached : {0, 1, 2}) b->Args({i, cached});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PlayFirstPage)->Apply(FilesWithWarmAndColdCache);
BENCHMARK(BM_ConvertFile)->Apply(FilesWithAndWithoutCache);
BENCHMARK(BM_ConvertFileWithCapacity)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 4})
    ->Args({0, 8})
    ->Args({0, 16})
    ->Args({0, 32})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MutoolDrawFile)->Apply(Files);

}  // namespace

BENCHMARK_MAIN();
