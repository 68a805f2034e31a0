// Parser throughput: objects per second over a file body of typical objects.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/base/memory_stream.h"
#include "engine/model/containers.h"
#include "engine/model/parser.h"

namespace {

// Object i takes kinds[i % 5], so the five kinds repeat in a fixed order: page, font, array, info
// dictionary, number.
vx::Bytes MakeBody(int objects) {
  const std::string kinds[] = {
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
      "/F2 6 0 R >> /XObject << /Im1 7 0 R >> /ProcSet [/PDF /Text /ImageC] >> /Contents 8 0 R "
      "/Rotate 0 >>\n",
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial#2CBold /FirstChar 32 /LastChar "
      "126 /Widths [278 333 474 556 556 889 722 238 333 333 389 584 278 333 278 278] "
      "/FontDescriptor 9 0 R /Encoding /WinAnsiEncoding >>\n",
      "[/ICCBased 10 0 R]\n",
      "<< /Title (A document title) /Author <FEFF004A006F> /CreationDate (D:20240101120000Z) "
      "/Producer (Producer 1.0) >>\n",
      "612.5\n",
  };
  std::string body;
  for (int i = 0; i < objects; ++i) body += kinds[i % 5];
  return vx::Bytes(body.begin(), body.end());
}

void BM_ParseObjects(benchmark::State& state) {
  // 100000 objects give 20000 of each kind.
  const vx::Bytes body = MakeBody(100000);
  int64_t objects = 0;
  for (auto _ : state) {
    // A fresh parser and lexer each iteration, so parsing restarts at the first byte of the body.
    vx::TvxPDParser parser(
        nullptr, std::make_unique<vx::TvxPDLexer>(vx::TvxMemoryStream::FromBytes(body)), true);
    for (;;) {
      const vx::PDObjectPtr o = parser.GetObj();
      // Unlike the lexer benchmark, the EOF object is not counted here.
      if (o->IsEOF()) break;
      ++objects;
    }
  }
  state.counters["objects/s"] =
      benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ParseObjects)->Unit(benchmark::kMillisecond);

// Dictionary lookups after parsing: the sort happens once, then binary searches.
void BM_DictionaryLookups(benchmark::State& state) {
  // Two objects give the page dictionary followed by the font dictionary; only the first is
  // parsed.
  const vx::Bytes body = MakeBody(2);
  vx::TvxPDParser parser(
      nullptr, std::make_unique<vx::TvxPDLexer>(vx::TvxMemoryStream::FromBytes(body)), true);
  const vx::PDObjectPtr page = parser.GetObj();
  // The first object is the page dictionary from kinds[0], so MediaBox and Contents are present.
  const vx::TvxPDDictionary& dict = *vx::AsDictionary(page.get());
  // The dictionary is built once outside the loop, so only the lookups are timed.
  for (auto _ : state) {
    benchmark::DoNotOptimize(dict.GetValue("MediaBox"));
    benchmark::DoNotOptimize(dict.GetValue("Contents"));
    // The key is absent, so this lookup times a miss.
    benchmark::DoNotOptimize(dict.GetValue("Missing"));
  }
}
BENCHMARK(BM_DictionaryLookups);

}  // namespace

BENCHMARK_MAIN();
