// Lexer throughput: tokens per second over a 20 MB page content stream.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/base/memory_stream.h"
#include "engine/model/lexer.h"

namespace {

// A content stream of the usual mix: text, paths, colours, transforms, kerned arrays.
vx::Bytes MakeContent(size_t size) {
  const std::string page =
      "BT\n/F1 12 Tf\n72 712.5 Td\n(Hello, world: a line of text) Tj\n0 -14.4 Td\n"
      "[(Ke)-120(rn)30(ed)] TJ\n<48656C6C6F> Tj\nET\nq\n1 0 0 1 10.5 20.25 cm\n"
      "0.5 0.25 0.75 rg\n10 10 m\n20.5 30.25 l\n1 2 3 4 5.5 6.75 c\nh\nf\nQ\n"
      "0.1 0 0 0.1 0 0 cm\n/GS1 gs\n1 w\n[4 2] 0 d\n100 200 300 400 re\nS\n% a comment\n";
  vx::Bytes out;
  // The loop appends whole copies of the snippet until the size is reached, so the result can
  // overshoot by up to one snippet; reserving size plus one snippet means the buffer never grows.
  out.reserve(size + page.size());
  while (out.size() < size) out.insert(out.end(), page.begin(), page.end());
  return out;
}

void BM_LexContentStream(benchmark::State& state) {
  // 20u << 20 is 20,971,520 bytes, roughly 300,000 copies of the snippet.
  const vx::Bytes content = MakeContent(20u << 20);
  int64_t tokens = 0;
  for (auto _ : state) {
    // A new lexer over a new memory stream each iteration, so every run starts at offset zero.
    vx::TvxPDLexer lexer(vx::TvxMemoryStream::FromBytes(content));
    for (;;) {
      const vx::PDObjectPtr t = lexer.GetObj();
      // The EOF object is counted too, so each iteration adds one extra token.
      ++tokens;
      if (t->IsEOF()) break;
    }
  }
  // kIsRate divides the token total across all iterations by the elapsed time.
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_LexContentStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
