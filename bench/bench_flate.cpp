// The engine's inflater against zlib's uncompress on real content: the Flate streams found in
// the PDF corpus. Two shapes: the corpus's own streams as they are (many small streams, every
// Reset counted), and their decoded bytes put together to 100 MB and deflated as one stream.
// The corpus folder comes from RASTRIX_CORPUS (environment) or the build's corpus setting.
// A third shape needs no corpus: a photo-like RGB image (gradients under noise), which deflate
// can only pack as literals, as in scanned and photographic image streams.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/file_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/flate_stream.h"

namespace {

// Size of the single-stream shape: the decoded corpus bytes are repeated or cut to exactly this
// many bytes (10^8, decimal megabytes).
constexpr int64_t kTarget = 100 * 1000 * 1000;

// Where one corpus stream sits in Corpus::packed. offset and size locate its compressed bytes
// there, and decodedSize is what zlib produced from them while loading.
struct Piece {
  int64_t offset;
  int64_t size;
  int64_t decodedSize;
};

// Built once by LoadCorpus and only read after that. pieces index into packed, and decodedTotal
// sums every piece's decodedSize; the per-stream benchmarks count decodedTotal as processed bytes.
struct Corpus {
  std::shared_ptr<vx::TMemoryStream> packed;  // every stream's compressed bytes, back to back
  std::vector<Piece> pieces;
  int64_t decodedTotal = 0;
  std::vector<uint8_t> content;  // decoded bytes, repeated up to kTarget
};

// The environment variable wins, then the build's folder if it exists on disk, then a fixed path.
std::string CorpusDir() {
  if (const char* env = std::getenv("RASTRIX_CORPUS")) return env;
#ifdef RASTRIX_CORPUS_DIR
  if (std::filesystem::exists(RASTRIX_CORPUS_DIR)) return RASTRIX_CORPUS_DIR;
#endif
  return "/work/shared/corpus";
}

// Inflates with zlib from `p`; the compressed size when a complete zlib stream starts there.
int64_t TryInflate(const uint8_t* p, size_t avail, std::vector<uint8_t>* out) {
  // Value-initialising zeroes zalloc, zfree and opaque, so zlib uses its default allocator.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return -1;
  z.next_in = const_cast<Bytef*>(p);
  // avail_in is a uInt, so input beyond 1 GiB is not offered; a stream running past that cannot
  // reach its end and gives -1.
  z.avail_in = static_cast<uInt>(std::min<size_t>(avail, 1u << 30));
  uint8_t buf[65536];
  int rc;
  // Each pass appends what inflate wrote into buf. The loop stops on Z_STREAM_END, on an error, or
  // on Z_BUF_ERROR when the input ends before the stream does, so truncated data gives -1.
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), buf, buf + (sizeof buf - z.avail_out));
  } while (rc == Z_OK);
  // total_in counts only the bytes consumed up to the stream's end, so whatever follows in the
  // file is not part of the returned size.
  const int64_t used = rc == Z_STREAM_END ? static_cast<int64_t>(z.total_in) : -1;
  inflateEnd(&z);
  return used;
}

const Corpus& LoadCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> decoded;
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    // Collects every .pdf at any depth, then sorts them so pieces and content come out in the same
    // order on every run.
    for (const auto& e : fs::recursive_directory_iterator(CorpusDir()))
      if (e.path().extension() == ".pdf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      std::ifstream in(path, std::ios::binary);
      const std::string pdf((std::istreambuf_iterator<char>(in)), {});
      // Every occurrence of "stream" is a candidate, including the tail of "endstream". A
      // candidate survives only if the bytes after it inflate to a complete stream.
      for (size_t at = pdf.find("stream"); at != std::string::npos;
           at = pdf.find("stream", at + 6)) {
        size_t start = at + 6;
        // Skips one optional CR, then one optional LF, so data after "stream\r\n", "stream\n" or
        // "stream\r" is tried from its first byte.
        if (start < pdf.size() && pdf[start] == '\r') ++start;
        if (start < pdf.size() && pdf[start] == '\n') ++start;
        // A cheap filter before zlib: at least two bytes must remain and the first must be 0x78.
        if (start + 2 > pdf.size() || static_cast<uint8_t>(pdf[start]) != 0x78) continue;
        decoded.clear();
        const auto* p = reinterpret_cast<const uint8_t*>(pdf.data()) + start;
        const int64_t used = TryInflate(p, pdf.size() - start, &decoded);
        // Streams that fail or decode to nothing add no piece.
        if (used <= 0 || decoded.empty()) continue;
        // The offset is packed's size before the bytes are appended, so pieces lie back to back in
        // the order they were found.
        c.pieces.push_back(
            {static_cast<int64_t>(packed.size()), used, static_cast<int64_t>(decoded.size())});
        packed.insert(packed.end(), p, p + used);
        c.decodedTotal += static_cast<int64_t>(decoded.size());
        // Appending stops once content reaches kTarget, but the stream that crosses it is appended
        // whole; the resize below trims the excess.
        if (static_cast<int64_t>(c.content.size()) < kTarget)
          c.content.insert(c.content.end(), decoded.begin(), decoded.end());
      }
    }
    // Repeats content from its own start until it reaches kTarget, and the emptiness guard stops
    // an endless loop when nothing decoded. Example: 30 MB becomes 60, then 90, then 100 with a
    // last 10 MB copy.
    while (!c.content.empty() && static_cast<int64_t>(c.content.size()) < kTarget)
      c.content.insert(
          c.content.end(), c.content.begin(),
          c.content.begin() + std::min<int64_t>(c.content.size(), kTarget - c.content.size()));
    c.content.resize(std::min<size_t>(c.content.size(), kTarget));
    // packed moves into the memory stream that the engine benchmarks open windows on.
    c.packed = std::make_shared<vx::TMemoryStream>(std::move(packed));
    return c;
  }();
  return corpus;
}

// `data` deflated at level 6.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& data) {
  // compressBound is zlib's worst case for this input, so one call fits. size comes back as the
  // bytes written, and the vector is cut to that.
  std::vector<uint8_t> out(compressBound(data.size()));
  uLongf size = out.size();
  compress2(out.data(), &size, data.data(), data.size(), 6);
  out.resize(size);
  return out;
}

const std::vector<uint8_t>& OneStream() {
  // Deflated once, on first use. The benchmarks reach it before their timed loops, so compressing
  // is not measured.
  static const std::vector<uint8_t> packed = Deflated(LoadCorpus().content);
  return packed;
}

// The corpus benchmarks skip with an error, instead of measuring nothing, when loading found no
// Flate stream.
bool Ready(benchmark::State& state) {
  if (LoadCorpus().pieces.empty()) {
    state.SkipWithError("no PDF corpus: set RASTRIX_CORPUS");
    return false;
  }
  return true;
}

// Reset happens inside the helper, so each drain's reset is timed. Reading continues until
// ReadBytes returns zero or less, and the result is the decoded byte count.
int64_t DrainEngine(vx::TvxStream& s, std::vector<uint8_t>& buf) {
  s.Reset();
  int64_t total = 0;
  for (int64_t got; (got = s.ReadBytes(buf.data(), static_cast<int64_t>(buf.size()))) > 0;)
    total += got;
  return total;
}

void BM_CorpusStreams_Engine(benchmark::State& state) {
  if (!Ready(state)) return;
  const Corpus& c = LoadCorpus();
  std::vector<uint8_t> buf(65536);
  for (auto _ : state) {
    int64_t total = 0;
    for (const Piece& p : c.pieces) {
      // Each piece gets a fresh window on its bytes in packed and a fresh Flate stream, so
      // per-stream setup is timed along with inflating.
      auto raw = vx::MakeRef<vx::TvxFileStream>(c.packed.get(), p.offset, p.size, true);
      vx::TvxFlateStream s(vx::StreamRef(std::move(raw)));
      total += DrainEngine(s, buf);
    }
    benchmark::DoNotOptimize(total);
  }
  // Throughput is counted in decoded bytes, the same figure the zlib variant uses, so the two
  // rates compare directly.
  state.SetBytesProcessed(state.iterations() * c.decodedTotal);
  state.counters["streams"] = static_cast<double>(c.pieces.size());
}

void BM_CorpusStreams_Zlib(benchmark::State& state) {
  if (!Ready(state)) return;
  const Corpus& c = LoadCorpus();
  const uint8_t* base = c.packed->Bytes().data();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    int64_t total = 0;
    for (const Piece& p : c.pieces) {
      // The exact decoded size is known from loading, so out is sized to it and uncompress gets
      // exactly the room it needs.
      out.resize(static_cast<size_t>(p.decodedSize));
      // uncompress replaces size with the bytes written, and that is what gets added to total.
      uLongf size = out.size();
      uncompress(out.data(), &size, base + p.offset, static_cast<uLong>(p.size));
      total += static_cast<int64_t>(size);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * c.decodedTotal);
}

void BM_Inflate100MB_Engine(benchmark::State& state) {
  if (!Ready(state)) return;
  auto platform = std::make_shared<vx::TMemoryStream>(OneStream());
  const auto size = static_cast<int64_t>(OneStream().size());
  {
    // One untimed full decode is compared with content; a mismatch skips the benchmark rather than
    // timing wrong output.
    vx::TvxFlateStream check(vx::MakeRef<vx::TvxFileStream>(platform.get(), 0, size, true));
    check.Reset();
    if (check.ReadAll() != LoadCorpus().content) return state.SkipWithError("wrong output");
  }
  std::vector<uint8_t> buf(65536);
  for (auto _ : state) {
    vx::TvxFlateStream s(vx::MakeRef<vx::TvxFileStream>(platform.get(), 0, size, true));
    // A new stream each iteration, drained 64 KiB at a time.
    benchmark::DoNotOptimize(DrainEngine(s, buf));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(LoadCorpus().content.size()));
}

// The same through the one-byte path every stage above a Flate stage uses.
void BM_Inflate100MB_EngineNext(benchmark::State& state) {
  if (!Ready(state)) return;
  auto platform = std::make_shared<vx::TMemoryStream>(OneStream());
  const auto size = static_cast<int64_t>(OneStream().size());
  for (auto _ : state) {
    vx::TvxFlateStream s(vx::MakeRef<vx::TvxFileStream>(platform.get(), 0, size, true));
    s.Reset();
    uint64_t sum = 0;
    // Next returns a negative value at the end. Summing the bytes gives the loop a result that
    // DoNotOptimize can keep.
    for (int c; (c = s.Next()) >= 0;) sum += static_cast<unsigned>(c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(LoadCorpus().content.size()));
}

void BM_Inflate100MB_Zlib(benchmark::State& state) {
  if (!Ready(state)) return;
  const auto& packed = OneStream();
  // The output buffer is allocated once, outside the timed loop.
  std::vector<uint8_t> out(LoadCorpus().content.size());
  for (auto _ : state) {
    // Reset each iteration because uncompress overwrote it with the byte count of the previous
    // run.
    uLongf size = out.size();
    uncompress(out.data(), &size, packed.data(), packed.size());
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// 2000 x 1500 RGB samples: smooth colour under Gaussian noise, deflated at level 6.
const std::vector<uint8_t>& NoisyImage() {
  static const std::vector<uint8_t> samples = [] {
    // A fixed seed, so every run deflates the same bytes.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 12.0);
    std::vector<uint8_t> out;
    out.reserve(size_t{2000} * 1500 * 3);
    for (int y = 0; y < 1500; ++y)
      for (int x = 0; x < 2000; ++x)
        for (int c = 0; c < 3; ++c) {
          // Each channel follows its own sine over x and y, running from 28 to 228 before noise.
          // Noise with standard deviation 12 is added and the result clamped to 0..255. Example:
          // at x = 0, y = 0 the sine is 0, so each sample is 128 plus noise.
          const double v = 128 + 100 * std::sin((x * (c + 1) + y * (3 - c)) / 300.0) + noise(rng);
          out.push_back(static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)));
        }
    return out;
  }();
  return samples;
}

const std::vector<uint8_t>& NoisyImagePacked() {
  static const std::vector<uint8_t> packed = Deflated(NoisyImage());
  return packed;
}

void BM_InflateNoisyImage_Engine(benchmark::State& state) {
  // No Ready check here, because this shape needs no corpus.
  auto platform = std::make_shared<vx::TMemoryStream>(NoisyImagePacked());
  const auto size = static_cast<int64_t>(NoisyImagePacked().size());
  {
    vx::TvxFlateStream check(vx::MakeRef<vx::TvxFileStream>(platform.get(), 0, size, true));
    check.Reset();
    if (check.ReadAll() != NoisyImage()) return state.SkipWithError("wrong output");
  }
  std::vector<uint8_t> buf(6000);  // an image row at a time
  for (auto _ : state) {
    vx::TvxFlateStream s(vx::MakeRef<vx::TvxFileStream>(platform.get(), 0, size, true));
    benchmark::DoNotOptimize(DrainEngine(s, buf));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(NoisyImage().size()));
  // Compressed size divided by raw size, where the raw image is 2000 × 1500 × 3 = 9,000,000 bytes.
  state.counters["ratio"] = double(size) / double(NoisyImage().size());
}

void BM_InflateNoisyImage_Zlib(benchmark::State& state) {
  const auto& packed = NoisyImagePacked();
  std::vector<uint8_t> out(NoisyImage().size());
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, packed.data(), packed.size());
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// Registration order is run order, so the two noisy-image benchmarks finish before any corpus is
// loaded.
BENCHMARK(BM_InflateNoisyImage_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateNoisyImage_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate100MB_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate100MB_EngineNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate100MB_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusStreams_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusStreams_Zlib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
