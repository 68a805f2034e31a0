// Whole documents: loading a 1 000-page document and measuring every page (time, and the
// memory the document holds afterwards), and reading every object of a 10 000-object file
// plain and encrypted.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/base/platform_stream.h"
#include "engine/component/pdf_document.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/reader.h"
#include "engine/model/xref.h"

namespace {

// A file of `pages` pages in a two-level tree, each page with its own content stream.
std::string MakePdf(int pages) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  // Objects are numbered from 1 in call order; each one's byte offset is kept for the xref table.
  auto add = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  // Groups of at most 100 pages: 1000 pages give 10, 4995 give 50.
  const int groups = (pages + 99) / 100;
  add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int g = 0; g < groups; ++g) kids += std::to_string(3 + g) + " 0 R ";
  add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
      " /MediaBox [0 0 612 792] >>");
  // Object 1 is the catalog, 2 the root, then the groups; page p is object firstPage + 2p and its
  // content the next one: with 10 groups, page 0 is 13 and its content 14.
  const int firstPage = 3 + groups;
  for (int g = 0; g < groups; ++g) {
    std::string k;
    // The last group may be short: of 4995 pages, group 49 holds 95.
    const int n = std::min(100, pages - g * 100);
    for (int i = 0; i < n; ++i) k += std::to_string(firstPage + 2 * (g * 100 + i)) + " 0 R ";
    add("<< /Type /Pages /Parent 2 0 R /Kids [" + k + "] /Count " + std::to_string(n) + " >>");
  }
  for (int p = 0; p < pages; ++p) {
    add("<< /Type /Page /Parent " + std::to_string(3 + p / 100) + " 0 R /Contents " +
        std::to_string(firstPage + 2 * p + 1) + " 0 R /Rotate " + std::to_string(90 * (p % 4)) +
        " >>");
    const std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET";
    add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const size_t xref = out.size();
  // Entries start at object 0, the head of the free list, so the count is one more than the
  // objects.
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t off : offsets) {
    // Each entry is exactly 20 bytes: a 10-digit offset, a 5-digit generation, the n flag and a
    // two-byte ending.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

void BM_LoadAndMeasure1000Pages(benchmark::State& state) {
  const std::string file = MakePdf(1000);
  size_t heldBytes = 0;
  for (auto _ : state) {
    // Bytes malloc has in use; read again while doc is still alive, the difference is what loading
    // and measuring left allocated, and only the last iteration's figure is reported.
    const size_t before = mallinfo2().uordblks;
    auto doc = std::make_unique<vx::TvxPDDocument>();
    doc->Load(std::make_shared<vx::TMemoryStream>(file));
    double total = 0;
    for (int32_t n = 1; n <= doc->GetPageCount(); ++n) {
      double w, h;
      doc->GetPage(n)->GetSize(w, h);
      total += w + h + doc->GetPage(n)->GetRotate();
    }
    benchmark::DoNotOptimize(total);
    heldBytes = mallinfo2().uordblks - before;
  }
  state.counters["held_bytes_per_page"] = static_cast<double>(heldBytes) / 1000;
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_LoadAndMeasure1000Pages)->Unit(benchmark::kMillisecond);

// Reads every object of a file (and every stream's data) through the document.
void ReadAllObjects(benchmark::State& state, const std::string& path, const std::string& password) {
  int64_t objects = 0;
  for (auto _ : state) {
    vx::TvxPDDocument doc;
    doc.SetSecurity(vx::TvxPDPermissions{}, password);
    doc.Load(std::make_shared<vx::TFileStream>(path, vx::TFileStream::Mode::Read));
    vx::TvxPDBaseDoc* base = doc.GetBaseDoc();
    // Object 0 is the free-list head, so reading starts at 1.
    const int32_t count = base->GetReader()->GetXRef()->GetCount();
    objects = 0;
    for (int32_t n = 1; n < count; ++n) {
      vx::TvxPDBaseObject* o = base->GetObject(n);
      // Objects the document cannot give are skipped and not counted.
      if (!o) continue;
      ++objects;
      if (auto* s = dynamic_cast<vx::TvxPDStream*>(o)) {
        // Reset and ReadAll pull each stream's full data, so data reading is timed too.
        s->Reset();
        benchmark::DoNotOptimize(s->GetStream()->ReadAll());
      }
    }
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.SetItemsProcessed(state.iterations() * objects);
}

// The 10 000-object file, plain and encrypted by qpdf (RC4 128-bit) once per run.
const std::string& PlainFile() {
  // The lambda runs once; the file is written on the first call and reused by both benchmarks.
  static const std::string path = [] {
    const std::string p = "/tmp/rastrix-bench-documents-plain.pdf";
    FILE* f = std::fopen(p.c_str(), "wb");
    // 4995 pages give 9990 page and content objects, plus the catalog, the root and 50 groups: 10
    // 042.
    const std::string data = MakePdf(4995);  // 2 objects per page plus the tree: ~10 000
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_ReadObjectsPlain(benchmark::State& state) {
  ReadAllObjects(state, PlainFile(), "");
}

void BM_ReadObjectsEncrypted(benchmark::State& state) {
  static const std::string path = "/tmp/rastrix-bench-documents-rc4.pdf";
  // Runs once per process; a zero exit status counts as success, object streams are disabled so
  // the objects stay as in the plain file, and AES is off, giving RC4.
  static const bool made =
      std::system(("qpdf --allow-weak-crypto --object-streams=disable --encrypt user owner 128 "
                   "--use-aes=n -- " +
                   PlainFile() + " " + path + " 2>/dev/null")
                      .c_str()) == 0;
  if (!made) {
    state.SkipWithError("qpdf is needed to encrypt the benchmark file");
    return;
  }
  // The user password opens the encrypted copy.
  ReadAllObjects(state, path, "user");
}
BENCHMARK(BM_ReadObjectsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObjectsEncrypted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
