// CMap parsing and lookups over Adobe's largest CID-to-Unicode map (Adobe-Japan1-UCS2,
// some 19 000 entries): the indexed lookup against the plain scan of the entries in file
// order that it replaces; a named CMap made with and without the document's cache; decoding
// the codes of a composite font with a large /W array.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/fonts/cid_font.h"
#include "engine/fonts/cmap.h"
#include "engine/fonts/cmap_files.h"
#include "engine/fonts/cmap_parser.h"
#include "engine/model/containers.h"

namespace {

const char kUnicodeMap[] = "/usr/share/poppler/cMap/Adobe-Japan1/Adobe-Japan1-UCS2";

const std::optional<std::string>& MapText() {
  static const std::optional<std::string> text =
      vx::ReadRegularFile(kUnicodeMap, vx::kMaxCMapFileSize);
  return text;
}

void BM_ParseUnicodeMap(benchmark::State& state) {
  if (!MapText()) return state.SkipWithError("poppler-data is not installed");
  for (auto _ : state) {
    const vx::TvxPDCMapParser p = vx::TvxPDCMapParser::FromText(*MapText());
    benchmark::DoNotOptimize(p.GetCodes().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(MapText()->size()));
}
BENCHMARK(BM_ParseUnicodeMap)->Unit(benchmark::kMillisecond);

// One lookup per CID of the collection (about 23 000 CIDs), as text of every CID would ask.
void BM_MapCodeIndexed(benchmark::State& state) {
  if (!MapText()) return state.SkipWithError("poppler-data is not installed");
  const vx::TvxPDCMapParser p = vx::TvxPDCMapParser::FromText(*MapText());
  int64_t lookups = 0;
  for (auto _ : state) {
    for (int32_t cid = 0; cid < 23060; ++cid) benchmark::DoNotOptimize(p.MapCode(cid));
    lookups += 23060;
  }
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapCodeIndexed)->Unit(benchmark::kMillisecond);

// The same lookups as last-match scans over the entries in file order.
void BM_MapCodeScan(benchmark::State& state) {
  if (!MapText()) return state.SkipWithError("poppler-data is not installed");
  const vx::TvxPDCMapParser p = vx::TvxPDCMapParser::FromText(*MapText());
  int64_t lookups = 0;
  for (auto _ : state) {
    for (int32_t cid = 0; cid < 23060; cid += 23) {
      int32_t found = -1;
      for (const vx::TvxCIDCode& c : p.GetCodes())
        if (c.code == cid) found = c.value;
      if (found < 0)
        for (const vx::TvxCIDRange& r : p.GetRanges())
          if (r.low <= cid && cid <= r.high) found = cid + r.value - r.low;
      benchmark::DoNotOptimize(found);
    }
    lookups += 23060 / 23 + 1;
  }
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapCodeScan)->Unit(benchmark::kMillisecond);

const std::vector<std::string> kJapan1Folder = {"/usr/share/poppler/cMap/Adobe-Japan1/"};

// A font naming 90ms-RKSJ-H: the CMap and its Unicode map read and parsed for every font, as
// without a cache, and once per document with it.
void BM_NamedCMap(benchmark::State& state) {
  if (!MapText()) return state.SkipWithError("poppler-data is not installed");
  const bool cached = state.range(0) != 0;
  vx::TvxCMapCache shared;
  for (auto _ : state) {
    vx::TvxCMapCache fresh;
    auto cmap =
        vx::TvxPDCMap::CreateByName("", "90ms-RKSJ-H", kJapan1Folder, cached ? shared : fresh);
    benchmark::DoNotOptimize(cmap.get());
  }
}
BENCHMARK(BM_NamedCMap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::unique_ptr<vx::TvxPDDictionary> MakeType0(int widthRuns) {
  using namespace vx;
  auto info = std::make_unique<TvxPDDictionary>();
  info->Add("Registry", std::make_unique<TvxPDString>("Adobe", false));
  info->Add("Ordering", std::make_unique<TvxPDString>("Identity", false));
  info->Add("Supplement", std::make_unique<TvxPDInteger>(0));
  auto w = std::make_unique<TvxPDArray>();
  for (int run = 0; run < widthRuns; ++run) {
    w->Add(std::make_unique<TvxPDInteger>(run * 20));
    auto list = std::make_unique<TvxPDArray>();
    for (int i = 0; i < 20; ++i) list->Add(std::make_unique<TvxPDInteger>(400 + i * 10));
    w->Add(std::move(list));
  }
  auto descendant = std::make_unique<TvxPDDictionary>();
  descendant->Add("Type", std::make_unique<TvxPDName>("Font"));
  descendant->Add("Subtype", std::make_unique<TvxPDName>("CIDFontType2"));
  descendant->Add("CIDSystemInfo", std::move(info));
  descendant->Add("W", std::move(w));
  auto descendants = std::make_unique<TvxPDArray>();
  descendants->Add(std::move(descendant));
  auto font = std::make_unique<TvxPDDictionary>();
  font->Add("Type", std::make_unique<TvxPDName>("Font"));
  font->Add("Subtype", std::make_unique<TvxPDName>("Type0"));
  font->Add("Encoding", std::make_unique<TvxPDName>("Identity-H"));
  font->Add("DescendantFonts", std::move(descendants));
  return font;
}

// 10 000 two-byte codes through an Identity-H font whose /W array covers 2 000 CIDs.
void BM_CIDFontDecode(benchmark::State& state) {
  auto dict = MakeType0(100);
  vx::TvxPDCIDFont font(nullptr, nullptr, dict.get(), "F1", "Bench");
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    const int cid = (i * 7919) % 2400;
    text += static_cast<char>(cid >> 8);
    text += static_cast<char>(cid & 0xFF);
  }
  int64_t codes = 0;
  vx::TvxDecodedChar out;
  for (auto _ : state) {
    double advance = 0;
    for (size_t i = 0; i < text.size(); i += out.byteCount) {
      font.DecodeChar(text, i, out);
      advance += out.width;
    }
    benchmark::DoNotOptimize(advance);
    codes += 10000;
  }
  state.counters["codes/s"] =
      benchmark::Counter(static_cast<double>(codes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CIDFontDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
