// Every page of the shared real-world corpus through the interpreter and the recording device
// under the sanitizers: no crash, no page running a minute of processor time, bounded memory.
#include <gtest/gtest.h>

#include <ostream>
#include <streambuf>

#include "engine/component/pdf_document.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/render/page_display.h"
#include "support/corpus.h"
#include "support/cpu_stopwatch.h"
#include "tools/trace/recording_device.h"

namespace vx {
namespace {

// Counts what is written and keeps nothing.
class CountingBuffer : public std::streambuf {
 public:
  int64_t bytes = 0;

 protected:
  int overflow(int c) override {
    ++bytes;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += n;
    return n;
  }
};

TEST(CorpusTrace, EveryPageRunsThroughTheInterpreter) {
  int files = 0, pages = 0, failedPages = 0;
  int64_t lines = 0;
  double slowest = 0;
  std::string slowestName;
  const bool present =
      vxtest::ForEachCorpusFile([&](const vxtest::CorpusFile& file, TvxPDFDocument& pdf) {
        ++files;
        int32_t count = 0;
        try {
          if (!pdf.LoadFromFile(file.path.string())) return;
          count = pdf.PageCount();
        } catch (const std::exception&) {
          return;  // refused files are the reader's business
        }
        for (int32_t n = 1; n <= count; ++n) {
          CountingBuffer buffer;
          std::ostream out(&buffer);
          TvxRecordingDevice device(out);
          const vxtest::CpuStopwatch cpu;
          try {
            TvxPDPage* page = pdf.GetDocument()->GetPage(n);
            if (page) DisplayPage(*page, &device, 0, 72, 72, false, true);
          } catch (const std::exception&) {
            ++failedPages;  // damage outside the content streams reaches the caller
          }
          const double seconds = cpu.Seconds();
          EXPECT_LT(seconds, 60.0) << "page " << n;
          if (seconds > slowest) {
            slowest = seconds;
            slowestName = file.name + " page " + std::to_string(n);
          }
          ++pages;
          lines += device.GetCallCount();
        }
      });
  if (!present) GTEST_SKIP() << "no corpus at " << vxtest::kCorpusDir;
  const double peakMb = vxtest::PeakResidentMb();
  EXPECT_LT(peakMb, 2048.0) << "peak resident memory of the corpus run";
  std::printf(
      "corpus trace: %d files, %d pages, %d pages failed outside their streams, %lld device "
      "calls, slowest %s (%.2f s), %.0f MB at the peak\n",
      files, pages, failedPages, static_cast<long long>(lines), slowestName.c_str(), slowest,
      peakMb);
}

}  // namespace
}  // namespace vx
