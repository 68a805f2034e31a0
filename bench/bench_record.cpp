// Recording pages alone, as a conversion records them before playback: the first 14 pages of
// tracemonkey.pdf and the first pages of the corpus's longest text documents, at Medium quality
// (150 dpi), for the bitmap route (played only) and for EMF output (the saved recording).
// Each iteration loads the document afresh (untimed) and records the pages in order, as one
// conversion does: what a document keeps between pages counts, nothing is kept between runs.
// Reports pages per second and microseconds per glyph (glyphs counted once, before timing, by a
// device that counts the characters it is asked to draw).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/component/pdf_document.h"
#include "engine/devices/image_device.h"
#include "engine/model/document.h"

namespace {

constexpr int kDpi = 150;

struct CorpusDocument {
  const char* file;
  int pages;  // the first pages recorded
};
constexpr CorpusDocument kDocuments[] = {
    {"tracemonkey.pdf", 14},
    {"015-arabic_habibi-rotated.pdf", 10},
    {"014-outlines_mistitled_outlines_example.pdf", 10},
};

std::string CorpusFile(const char* name) {
  return std::string(RASTRIX_CORPUS_DIR) + "/pdf/" + name;
}

// The image device, counting the characters drawn.
class CountingDevice : public vx::TvxPDImageDevice {
 public:
  CountingDevice() : TvxPDImageDevice(nullptr, true, false, false) {}
  void DrawChar(vx::TvxPDState* state, uint16_t code, double x, double y, double dx, double dy,
                std::string_view glyphName) override {
    ++glyphs;
    TvxPDImageDevice::DrawChar(state, code, x, y, dx, dy, glyphName);
  }
  int64_t glyphs = 0;
};

void BM_RecordPages(benchmark::State& state) {
  const CorpusDocument& d = kDocuments[state.range(0)];
  const bool playedOnly = state.range(1) != 0;
  auto pdf = std::make_unique<vx::TvxPDFDocument>();
  try {
    if (!std::filesystem::exists(CorpusFile(d.file)) || !pdf->LoadFromFile(CorpusFile(d.file))) {
      state.SkipWithError("corpus file not available");
      return;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  vx::TvxPDDocument& doc = *pdf->GetDocument();
  const int pages = std::min(d.pages, doc.GetPageCount());
  int64_t glyphs = 0;
  for (int p = 1; p <= pages; ++p) {
    CountingDevice counter;
    doc.DrawPage(&counter, p, kDpi, kDpi, 0, true, true, true, true);
    glyphs += counter.glyphs;
  }
  state.SetLabel(std::string(d.file) + (playedOnly ? " played" : " saved"));
  std::unique_ptr<vx::TvxPDFDocument> fresh;
  for (auto _ : state) {
    state.PauseTiming();  // the last run's document is closed and this one loaded untimed
    fresh = std::make_unique<vx::TvxPDFDocument>();
    fresh->LoadFromFile(CorpusFile(d.file));
    state.ResumeTiming();
    for (int p = 1; p <= pages; ++p) {
      auto mf = fresh->GetDocument()->RecordPage(p, kDpi, kDpi, 0, true, true, playedOnly);
      benchmark::DoNotOptimize(mf);
    }
  }
  const double iterations = double(state.iterations());
  state.counters["pages/s"] = benchmark::Counter(iterations * pages, benchmark::Counter::kIsRate);
  state.counters["us/glyph"] =
      benchmark::Counter(glyphs ? iterations * glyphs / 1e6 : 0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["glyphs/page"] = double(glyphs) / pages;
}

void Documents(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < int(std::size(kDocuments)); ++i)
    for (int played : {1, 0}) b->Args({i, played});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RecordPages)->Apply(Documents);

}  // namespace

BENCHMARK_MAIN();
