// Reader throughput: open a large file and fetch every object, from a classic table and from
// object streams (uncompressed, and Flate-compressed when the engine has the filter).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/model/reader.h"
#include "engine/model/xref.h"

namespace {

// Used by every file builder and by both fetch loops: each benchmark opens the file and asks for
// objects 1 through 200000.
constexpr int kObjects = 200000;
// 200000 objects at 100 per stream gives 2000 object streams, numbered 200001 to 202000, and the
// cross-reference stream becomes object 202001.
constexpr int kPerStream = 100;

std::string ObjectText(int i) {
  static const std::string kinds[] = {
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
      "/F2 6 0 R >> /ProcSet [/PDF /Text /ImageC] >> /Contents 8 0 R /Rotate 0 >>",
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial#2CBold /FirstChar 32 /LastChar "
      "126 /Widths [278 333 474 556 556 889 722 238 333 333 389 584 278 333 278 278] "
      "/FontDescriptor 9 0 R /Encoding /WinAnsiEncoding >>",
      "[/ICCBased 10 0 R]",
      "<< /Title (A document title) /Producer (Producer 1.0) >>",
      "612.5",
  };
  // Object n gets body n % 5, so object 1 gets the second body and every fifth object gets the
  // first.
  return kinds[i % 5];
}

std::string Entry(size_t offset) {
  char buf[32];
  // Each entry is exactly 20 bytes: ten offset digits, a space, five generation digits, a space,
  // "n", a space and a newline. For example, offset 9 gives "0000000009 00000 n \n".
  std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", offset);
  return buf;
}

std::string Deflate(const std::string& data) {
  // compressBound gives the worst-case output size. compress2 sets `size` to the bytes it actually
  // wrote, at level 6, and the resize trims the string to that.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  out.resize(size);
  return out;
}

// Objects 1..kObjects at offsets, one classic table.
std::string ClassicFile() {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> at(kObjects + 1);
  for (int n = 1; n <= kObjects; ++n) {
    at[n] = pdf.size();
    pdf += std::to_string(n) + " 0 obj\n" + ObjectText(n) + "\nendobj\n";
  }
  // The offset is taken before "xref" is appended, so startxref points at the keyword itself.
  const size_t table = pdf.size();
  // One subsection starting at object 0, with kObjects + 1 entries; the first is the free-list
  // head with generation 65535.
  pdf += "xref\n0 " + std::to_string(kObjects + 1) + "\n0000000000 65535 f \n";
  for (int n = 1; n <= kObjects; ++n) pdf += Entry(at[n]);
  pdf += "trailer\n<< /Size " + std::to_string(kObjects + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
  return pdf;
}

// Objects 1..kObjects in object streams of `perStream` objects numbered after them, and a
// cross-reference stream.
std::string ObjectStreamFile(bool compress, int perStream = kPerStream) {
  std::string pdf = "%PDF-1.5\n";
  // Both callers divide evenly: 200000 / 100 gives 2000 streams and 200000 / 50000 gives 4.
  const int streams = kObjects / perStream;
  std::string rows;
  // Writes one 7-byte row matching /W [1 4 2]: the type byte, a 4-byte big-endian field and a
  // 2-byte big-endian field. For example, row(2, 200001, 3) appends 02 00 03 0D 41 00 03. A row's
  // position in `rows` is its object number, so rows must be added in object order.
  auto row = [&rows](int type, uint32_t a, uint16_t b) {
    rows += static_cast<char>(type);
    for (int s = 24; s >= 0; s -= 8) rows += static_cast<char>(a >> s);
    rows += static_cast<char>(b >> 8);
    rows += static_cast<char>(b);
  };
  row(0, 0, 65535);
  for (int n = 1; n <= kObjects; ++n) {
    // A type-2 row names the containing stream and the index within it. For example, with 100 per
    // stream, object 150 lies in stream 200002 at index 49.
    row(2, kObjects + 1 + (n - 1) / perStream, static_cast<uint16_t>((n - 1) % perStream));
  }
  for (int s = 0; s < streams; ++s) {
    std::string header, body;
    for (int k = 0; k < perStream; ++k) {
      const int n = s * perStream + k + 1;
      // Each header pair is an object number and its offset from the start of the body, which is
      // why /First is set to the header's length.
      header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
      body += ObjectText(n) + "\n";
    }
    std::string data = header + body;
    if (compress) data = Deflate(data);
    // The type-1 row records the stream object's byte offset before its text is appended.
    row(1, static_cast<uint32_t>(pdf.size()), 0);
    pdf += std::to_string(kObjects + 1 + s) + " 0 obj\n<< /Type /ObjStm /N " +
           std::to_string(perStream) + " /First " + std::to_string(header.size()) +
           (compress ? " /Filter /FlateDecode" : "") + " /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  const int xrefNum = kObjects + 1 + streams;
  const size_t xrefAt = pdf.size();
  // The cross-reference stream's own row comes last, as object xrefNum. /Size xrefNum + 1 covers
  // objects 0 to xrefNum, one for each row.
  row(1, static_cast<uint32_t>(xrefAt), 0);
  // Compression happens only after that last row is added, so the stream holds every row.
  if (compress) rows = Deflate(rows);
  pdf += std::to_string(xrefNum) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefNum + 1) +
         " /W [1 4 2] /Root 1 0 R" + (compress ? " /Filter /FlateDecode" : "") + " /Length " +
         std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(xrefAt) + "\n%%EOF\n";
  return pdf;
}

void OpenAndFetchAll(benchmark::State& state, const std::string& file) {
  // One source is shared by all iterations. Each iteration builds a fresh reader, so each one pays
  // the full open and parse cost.
  vx::TMemoryStream source(file);
  int64_t objects = 0;
  for (auto _ : state) {
    vx::TvxPDReader reader(nullptr);
    try {
      reader.Open(&source);
    } catch (const vx::Exception& e) {
      // An open failure ends this benchmark with the exception's message, and no counters are
      // reported.
      state.SkipWithError(e.what());
      return;
    }
    for (int n = 1; n <= kObjects; ++n) {
      if (!reader.GetObject(n)) {
        state.SkipWithError("an object is missing");
        return;
      }
      ++objects;
    }
  }
  // kIsRate divides the running total by the elapsed time. BytesProcessed counts the whole file
  // once per iteration.
  state.counters["objects/s"] =
      benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file.size()));
}

void BM_ClassicTable(benchmark::State& state) {
  // The static is built on the first call, outside the timed loop, and reused by later runs in the
  // process.
  static const std::string file = ClassicFile();
  OpenAndFetchAll(state, file);
}
BENCHMARK(BM_ClassicTable)->Unit(benchmark::kMillisecond);

void BM_ObjectStreams(benchmark::State& state) {
  static const std::string file = ObjectStreamFile(false);
  OpenAndFetchAll(state, file);
}
BENCHMARK(BM_ObjectStreams)->Unit(benchmark::kMillisecond);

void BM_ObjectStreamsFlate(benchmark::State& state) {
  static const std::string file = ObjectStreamFile(true);
  OpenAndFetchAll(state, file);
}
BENCHMARK(BM_ObjectStreamsFlate)->Unit(benchmark::kMillisecond);

// Opening a file whose objects all lie in one large compressed object stream and fetching
// its first object, as loading fetches the catalog: only what is asked for is parsed.
void BM_FirstObjectOfOneLargeObjectStream(benchmark::State& state) {
  // 50000 per stream gives four streams, so object 1 shares its compressed stream with 49999
  // others.
  constexpr int kOneStream = 50000;
  static const std::string file = ObjectStreamFile(true, kOneStream);
  vx::TMemoryStream source(file);
  for (auto _ : state) {
    vx::TvxPDReader reader(nullptr);
    reader.Open(&source);
    // DoNotOptimize keeps the fetch from being discarded, since its result is otherwise unused.
    benchmark::DoNotOptimize(reader.GetObject(1));
  }
}
BENCHMARK(BM_FirstObjectOfOneLargeObjectStream)->Unit(benchmark::kMillisecond);

// Reading the chain alone: entries per second of a classic table.
void BM_ReadClassicTable(benchmark::State& state) {
  static const std::string file = ClassicFile();
  vx::TMemoryStream source(file);
  for (auto _ : state) {
    vx::TvxPDReader reader(nullptr);
    reader.Open(&source);
    benchmark::DoNotOptimize(reader.GetXRef()->GetCount());
  }
  // The rate counts kObjects entries per iteration, not the count GetCount returns.
  state.counters["entries/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadClassicTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
