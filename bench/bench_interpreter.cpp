// Content-stream interpreter throughput on a device that draws nothing: operators per second
// for long paths, q/cm/Q over a long path, form XObjects and colour changes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/base/platform_stream.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/render/export_device.h"
#include "engine/render/form.h"
#include "engine/render/page_display.h"

namespace {

// Draws nothing but runs forms, as a real device does.
class NullDevice : public vx::TvxPDExportDevice {
 public:
  // Forwarding to RunForm makes each Do interpret the form's content, so the form's operators are
  // real work in the count.
  void DrawForm(vx::TvxPDState* state, vx::TvxPDForm* form) override { RunForm(state, form); }
};

// Wraps data as a stream object whose /Length is data's byte size, with optional extra dictionary
// entries placed first.
std::string Stream(const std::string& data, const std::string& dict = "") {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A one-page document whose content is `content`; object 5 is a form named /Fm.
std::string Document(const std::string& content) {
  // Objects 1 to 5 in order; the page's /Contents and /Fm refer to objects 4 and 5.
  const std::string objs[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm 5 0 "
      "R >> >> /Contents 4 0 R >>",
      Stream(content),
      Stream("0 0 m 10 0 l 10 10 l h f", "/Subtype /Form /BBox [0 0 10 10]"),
  };
  std::string out = "%PDF-1.7\n";
  std::string xref = "xref\n0 6\n0000000000 65535 f \n";
  for (int i = 0; i < 5; ++i) {
    char entry[32];
    // Each entry holds the offset where object i+1 starts, taken before the object is appended.
    // The format gives 20-byte entries: 10 digits, space, 5 digits, space, n, space, newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
    xref += entry;
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  // startxref points at where the xref table begins, right after the last object.
  const size_t at = out.size();
  return out + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) +
         "\n%%EOF\n";
}

void Run(benchmark::State& state, const std::string& content, int64_t operators) {
  // Parsing and page lookup happen once; only DisplayPage is timed.
  auto doc = std::make_unique<vx::TvxPDDocument>();
  doc->Load(std::make_shared<vx::TMemoryStream>(Document(content)));
  vx::TvxPDPage* page = doc->GetPage(1);
  NullDevice device;
  for (auto _ : state) vx::DisplayPage(*page, &device, 0, 72, 72, false, false);
  // Reported as a rate: operators times iterations over the measured time.
  state.counters["ops/s"] =
      benchmark::Counter(static_cast<double>(operators * static_cast<int64_t>(state.iterations())),
                         benchmark::Counter::kIsRate);
}

void BM_LineTo(benchmark::State& state) {
  std::string c = "0 0 m\n";
  for (int i = 0; i < 1000000; ++i) {
    // For example, i = 3 writes "3 21 l".
    c += std::to_string(i % 500) + " " + std::to_string((i * 7) % 700) + " l\n";
    // Every 1000 lines the path is stroked and a new one started. That adds 1000 S and 1000 m,
    // which is the 2000 in the count.
    if (i % 1000 == 999) c += "S 0 0 m\n";
  }
  Run(state, c, 1000000 + 2000);
}
BENCHMARK(BM_LineTo)->Unit(benchmark::kMillisecond);

void BM_SaveConcatRestoreOverALongPath(benchmark::State& state) {
  std::string c = "0 0 m\n";
  for (int i = 0; i < 10000; ++i)
    c += std::to_string(i % 500) + " " + std::to_string(i % 700) + " l\n";
  // The path stays open while 100000 q/cm/Q triples run, three operators each, which gives the
  // 300000.
  for (int i = 0; i < 100000; ++i) c += "q 1 0 0 1 0.5 0.5 cm Q\n";
  c += "S\n";
  Run(state, c, 10000 + 300000);
}
BENCHMARK(BM_SaveConcatRestoreOverALongPath)->Unit(benchmark::kMillisecond);

void BM_FormDo(benchmark::State& state) {
  std::string c;
  for (int i = 0; i < 10000; ++i) c += "/Fm Do\n";
  // The form's content "0 0 m 10 0 l 10 10 l h f" holds five operators.
  Run(state, c, 10000 * 5);  // each Do runs five operators of the form
}
BENCHMARK(BM_FormDo)->Unit(benchmark::kMillisecond);

void BM_FillRGB(benchmark::State& state) {
  std::string c;
  // One colour operator repeated a million times, each counted once.
  for (int i = 0; i < 1000000; ++i) c += "0.5 0.25 1 rg\n";
  Run(state, c, 1000000);
}
BENCHMARK(BM_FillRGB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
