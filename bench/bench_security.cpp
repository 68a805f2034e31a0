// Decrypting many small objects of an encrypted document, against reading them unencrypted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/crypt_stream.h"

namespace {

constexpr int kObjects = 10000;

// The /Encrypt values of a document written with the engine's own encryptor.
vx::TvxEncryptionSettings DocumentSettings(vx::TvxPDFEncryptionLevel level) {
  vx::TvxEncryptionSettings writer;
  writer.Level = level;
  writer.OwnerPassword = "owner";
  writer.UserPassword = "user";
  vx::TvxCryptStream probe(
      vx::MakeRef<vx::TvxMemoryStream>(std::make_shared<vx::TMemoryStream>(), 0, 0, false), writer,
      1, 0, "D:20240101");
  const vx::TvxEncrypt& e = probe.Encryptor();
  vx::TvxEncryptionSettings s;
  s.V = level == vx::el40Bit ? 1 : 2;
  s.R = e.Revision();
  s.Length = level == vx::el40Bit ? 40 : 128;
  s.O.assign(e.O().begin(), e.O().end());
  s.U.assign(e.U().begin(), e.U().end());
  s.PermissionFlags = e.P();
  s.FileID = e.FileID();
  return s;
}

// Small objects as a page tree and its fonts have them: 40 to 200 bytes.
const std::vector<vx::Bytes>& Objects() {
  static const std::vector<vx::Bytes> objects = [] {
    std::vector<vx::Bytes> v;
    for (int i = 0; i < kObjects; ++i) v.emplace_back(40 + (i * 37) % 160, uint8_t(i));
    return v;
  }();
  return objects;
}

// Reads a stream to its end through a small buffer, returning how many bytes it gave.
uint64_t Consume(vx::TvxStream& s) {
  uint8_t buffer[4096];
  uint64_t total = 0;
  for (int64_t n; (n = s.ReadBytes(buffer, sizeof buffer)) > 0;) total += n;
  return total;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.counters["objects"] = kObjects;
}

// Baseline: every object's bytes read through its own raw window.
void BM_ReadObjectsUnencrypted(benchmark::State& state) {
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const vx::Bytes& b : Objects()) {
      auto window = vx::TvxMemoryStream::FromBytes(b);
      window->Reset();
      sum += Consume(*window);
    }
    benchmark::DoNotOptimize(sum);
  }
  Report(state);
}
BENCHMARK(BM_ReadObjectsUnencrypted)->Unit(benchmark::kMillisecond);

// Every object through a crypt stream authenticated with the document's password, as the
// parser does; the file key comes from the document's cache after the first object.
void BM_ReadObjectsEncrypted(benchmark::State& state) {
  const auto level = static_cast<vx::TvxPDFEncryptionLevel>(state.range(0));
  const vx::TvxEncryptionSettings settings = DocumentSettings(level);
  const std::string password = state.range(1) ? "owner" : "user";
  for (auto _ : state) {
    uint64_t sum = 0;
    int object = 1;
    for (const vx::Bytes& b : Objects()) {
      vx::TvxCryptStream crypt(vx::TvxMemoryStream::FromBytes(b), settings, object++, 0);
      vx::TvxEncryptionSettings found;
      if (!crypt.Authenticate(found, password)) state.SkipWithError("password refused");
      crypt.Reset();
      sum += Consume(crypt);
    }
    benchmark::DoNotOptimize(sum);
  }
  Report(state);
}
BENCHMARK(BM_ReadObjectsEncrypted)
    ->ArgNames({"level", "owner"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The same without the cache: every crypt stream derives the file key again.
void BM_ReadObjectsEncryptedNoKeyCache(benchmark::State& state) {
  const vx::TvxEncryptionSettings settings = DocumentSettings(vx::el128Bit);
  for (auto _ : state) {
    uint64_t sum = 0;
    int object = 1;
    for (const vx::Bytes& b : Objects()) {
      vx::TvxEncryptionSettings fresh = settings;  // a copy made before any cache exists
      vx::TvxCryptStream crypt(vx::TvxMemoryStream::FromBytes(b), fresh, object++, 0);
      vx::TvxEncryptionSettings found;
      if (!crypt.Authenticate(found, "user")) state.SkipWithError("password refused");
      crypt.Reset();
      sum += Consume(crypt);
      if (object > 1000) break;  // ten times fewer objects: it is slow
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ReadObjectsEncryptedNoKeyCache)->Unit(benchmark::kMillisecond);

// Strings through the one-call helper.
void BM_DecryptStrings(benchmark::State& state) {
  const vx::TvxEncryptionSettings settings = DocumentSettings(vx::el128Bit);
  const std::string text(24, 'x');
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int object = 1; object <= kObjects; ++object)
      sum += vx::TvxCryptStream::DecryptString(text, settings, "user", object, 0)->size();
    benchmark::DoNotOptimize(sum);
  }
  Report(state);
}
BENCHMARK(BM_DecryptStrings)->Unit(benchmark::kMillisecond);

// Deciphering throughput of one large stream.
void BM_DecryptLargeStream(benchmark::State& state) {
  const vx::TvxEncryptionSettings settings = DocumentSettings(vx::el128Bit);
  const vx::Bytes data(8 << 20, 0x5A);
  vx::TvxCryptStream crypt(vx::TvxMemoryStream::FromBytes(data), settings, 3, 0);
  vx::TvxEncryptionSettings found;
  crypt.Authenticate(found, "user");
  for (auto _ : state) {
    crypt.Reset();
    benchmark::DoNotOptimize(Consume(crypt));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_DecryptLargeStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
