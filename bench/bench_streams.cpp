// Byte-wise reading through the engine's window streams.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/file_stream.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"

namespace {

// 100 MiB, which is 104,857,600 bytes, read byte by byte in each iteration.
constexpr int64_t kSize = 100 * 1024 * 1024;

std::vector<uint8_t> Data() {
  std::vector<uint8_t> d(kSize);
  uint32_t x = 1;
  // Each byte is the top eight bits of a linear congruential state that starts at 1, so every call
  // yields the same pseudo-random bytes.
  for (auto& b : d) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  return d;
}

const std::string& DataFile() {
  // The static lambda writes the file once per process; later calls only return the stored path.
  static const std::string path = [] {
    std::string p = "/tmp/rastrix-bench-streams.bin";
    const auto d = Data();
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(d.data(), 1, d.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

template <class Read>
void Run(benchmark::State& state, vx::TvxStream& s, Read read) {
  for (auto _ : state) {
    s.Reset();
    uint64_t sum = 0;
    // A negative value from read marks the end of the stream; summing the bytes keeps the reads
    // from being optimised away.
    for (int c; (c = read(s)) >= 0;) sum += static_cast<unsigned>(c);
    benchmark::DoNotOptimize(sum);
  }
  // This assumes each iteration read all kSize bytes.
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_FileStreamGetChar(benchmark::State& state) {
  vx::TFileStream file(DataFile(), vx::TFileStream::Mode::Read);
  // The window covers the file from offset 0 through kSize, which is the whole file DataFile
  // wrote.
  vx::TvxFileStream s(&file, 0, kSize, true);
  Run(state, s, [](vx::TvxStream& st) { return st.GetChar(); });
}

void BM_FileStreamNext(benchmark::State& state) {
  vx::TFileStream file(DataFile(), vx::TFileStream::Mode::Read);
  vx::TvxFileStream s(&file, 0, kSize, true);
  Run(state, s, [](vx::TvxStream& st) { return st.Next(); });
}

void BM_MemoryStreamGetChar(benchmark::State& state) {
  // Data() builds another 100 MiB buffer in memory, separate from the file.
  auto s = vx::TvxMemoryStream::FromBytes(Data());
  Run(state, *s, [](vx::TvxStream& st) { return st.GetChar(); });
}

BENCHMARK(BM_FileStreamGetChar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStreamNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryStreamGetChar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
