// CMap parsing and lookups over Adobe's largest CID-to-Unicode map (Adobe-Japan1-UCS2,
// some 19 000 entries): the indexed lookup against the plain scan of the entries in file
// order that it replaces.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "engine/fonts/cmap_files.h"
#include "engine/fonts/cmap_parser.h"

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

}  // namespace

BENCHMARK_MAIN();
