// Pages of the shared corpus converted as the program converts them at Medium quality (BMP at
// 150 dpi on a 96 pixels-per-inch screen, so 200 pixels per inch): recording the page, playing
// the recording onto the bitmap, writing the BMP file, the three together with loading, and
// `mutool draw -r 200` of the same page to PPM in the same run for comparison (whole process:
// start, load, draw, write). Vector pages without text, chosen for their many paths.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/component/pdf_document.h"
#include "engine/model/document.h"
#include "platform/graphics/image_writers.h"
#include "platform/graphics/metafile_player.h"

namespace {

constexpr int kDpi = 150;

struct CorpusPage {
  const char* file;
  int page;
};
// Paths by the ten thousand, a few hundred paths, a few dozen paths and clips.
constexpr CorpusPage kPages[] = {
    {"issue12810.pdf", 1},
    {"bug1743245.pdf", 1},
    {"issue21570.pdf", 1},
    {"bug1065245.pdf", 1},
};

std::string CorpusFile(const char* name) {
  return std::string(RASTRIX_CORPUS_DIR) + "/pdf/" + name;
}

std::string TempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// A loaded component, or a skip message.
std::unique_ptr<vx::TvxPDFDocument> Load(benchmark::State& state, const CorpusPage& p) {
  auto pdf = std::make_unique<vx::TvxPDFDocument>();
  try {
    if (!std::filesystem::exists(CorpusFile(p.file)) || !pdf->LoadFromFile(CorpusFile(p.file))) {
      state.SkipWithError("corpus file not available");
      return nullptr;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
  return pdf;
}

void BM_Record(benchmark::State& state) {
  const CorpusPage& p = kPages[state.range(0)];
  auto pdf = Load(state, p);
  if (!pdf) return;
  state.SetLabel(p.file);
  for (auto _ : state) {
    auto mf = pdf->GetDocument()->RecordPage(p.page, kDpi, kDpi, 0, true, true);
    benchmark::DoNotOptimize(mf);
  }
}

void BM_Playback(benchmark::State& state) {
  const CorpusPage& p = kPages[state.range(0)];
  auto pdf = Load(state, p);
  if (!pdf) return;
  state.SetLabel(p.file);
  auto mf = pdf->GetDocument()->RecordPage(p.page, kDpi, kDpi, 0, true, true);
  auto bitmap = pdf->RenderToBitmap(p.page, kDpi, kDpi, 0);
  for (auto _ : state) {
    std::fill_n(reinterpret_cast<uint32_t*>(bitmap->Pixels.Data()),
                size_t(bitmap->Pixels.Width()) * bitmap->Pixels.Height(), 0xFFFFFFFFu);
    if (mf) vx::gfx::PlayMetafile(*mf, bitmap->Pixels, 0);
    benchmark::ClobberMemory();
  }
}

void BM_WriteBmp(benchmark::State& state) {
  const CorpusPage& p = kPages[state.range(0)];
  auto pdf = Load(state, p);
  if (!pdf) return;
  state.SetLabel(p.file);
  auto bitmap = pdf->RenderToBitmap(p.page, kDpi, kDpi, 0);
  const std::string out = TempFile("bench_render.bmp");
  for (auto _ : state) bitmap->SaveToFile(out);
  std::filesystem::remove(out);
}

// Load, record, play and write, as one page of a conversion costs.
void BM_Whole(benchmark::State& state) {
  const CorpusPage& p = kPages[state.range(0)];
  if (!Load(state, p)) return;
  state.SetLabel(p.file);
  const std::string dir = TempFile("bench_render_whole");
  std::filesystem::create_directories(dir);
  vx::TvxImageProperties props;
  props.XResolution = props.YResolution = kDpi;
  for (auto _ : state) {
    vx::TvxPDFDocument pdf;
    pdf.LoadFromFile(CorpusFile(p.file));
    pdf.SaveAsImage(std::to_string(p.page), vx::ofBMP, dir, "", &props);
  }
  std::filesystem::remove_all(dir);
}

void BM_MutoolDraw(benchmark::State& state) {
  const CorpusPage& p = kPages[state.range(0)];
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
    state.SkipWithError("mutool is not installed");
    return;
  }
  if (!std::filesystem::exists(CorpusFile(p.file))) {
    state.SkipWithError("corpus file not available");
    return;
  }
  state.SetLabel(p.file);
  const std::string out = TempFile("bench_render_mutool.ppm");
  const std::string command = "mutool draw -q -r 200 -o '" + out + "' '" + CorpusFile(p.file) +
                              "' " + std::to_string(p.page) + " 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("mutool failed");
  std::filesystem::remove(out);
}

void Pages(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < int(std::size(kPages)); ++i) b->Arg(i);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Record)->Apply(Pages);
BENCHMARK(BM_Playback)->Apply(Pages);
BENCHMARK(BM_WriteBmp)->Apply(Pages);
BENCHMARK(BM_Whole)->Apply(Pages);
BENCHMARK(BM_MutoolDraw)->Apply(Pages);

}  // namespace

BENCHMARK_MAIN();
