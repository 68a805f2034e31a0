// Every file of the shared real-world corpus through the document component: it loads or is
// refused with an engine exception, within a minute of processor time and 1 GB, and where
// poppler's pdfinfo opened it (and the encryption is one this engine reads), page count and page
// sizes agree with pdfinfo.
#include "support/corpus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/base/exceptions.h"
#include "engine/component/pdf_document.h"
#include "support/cpu_stopwatch.h"

namespace vx {
namespace {

// Files where this engine rightly differs from pdfinfo, with the reason.
const char* const kReconstructed =
    "damaged cross-reference data (qpdf --check: \"file is damaged\"); pdfinfo rebuilds the "
    "table by scanning the file, this engine does not reconstruct files";
// Files whose answers differ from pdfinfo's for a recorded reason: each is still loaded and timed,
// and counted as known, but is never compared.
const std::map<std::string, std::string> kKnownDifferences = {
    {"017-unreadable-meta-data_unreadablemetadata.pdf", kReconstructed},
    {"bug1606566.pdf", kReconstructed},
    {"bug1795263.pdf", kReconstructed},
    {"helloworld-bad.pdf", kReconstructed},
    {"issue15893_reduced.pdf", kReconstructed},
    {"issue17147.pdf", kReconstructed},
    {"issue17554.pdf", kReconstructed},
    {"issue19800.pdf", kReconstructed},
    {"issue7229.pdf", kReconstructed},
    {"issue9252.pdf", kReconstructed},
    {"mesh_shading_empty.pdf", kReconstructed},
    {"outline_goto_action.pdf", kReconstructed},
    {"Pages-tree-refs.pdf",
     "its page tree loops back on itself and holds one page; pdfinfo trusts /Count 2"},
    {"issue19484_1.pdf",
     "the empty password does not open it (qpdf agrees); pdfinfo opens it anyway"},
    {"issue19484_2.pdf",
     "the empty password does not open it (qpdf agrees); pdfinfo opens it anyway"},
};

// Counters for the closing summary: files seen, files that did not load, files compared with
// pdfinfo, files agreeing on every page, and files skipped as known differences.
TEST(Corpus, EveryFileLoadsOrIsRefusedAndAgreesWithPdfinfo) {
  int files = 0, compared = 0, agreeing = 0, refused = 0, known = 0;
  // ForEachCorpusFile reports whether the corpus was there; the skip comes after the walk, when no
  // callback has run and the counters are still zero.
  const bool present =
      vxtest::ForEachCorpusFile([&](const vxtest::CorpusFile& file, TvxPDFDocument& pdf) {
        const std::string& name = file.name;
        const vxtest::Json& e = file.expected;
        ++files;
        // Processor time is taken from here, so the one-minute limit covers loading and reading
        // every page size, and also a load that throws.
        const vxtest::CpuStopwatch cpu;
        bool loaded = false;
        std::string error;
        std::vector<TvxPageSize> sizes;
        try {
          loaded = pdf.LoadFromFile(file.path.string());
          if (loaded)
            for (int32_t n = 1; n <= pdf.PageCount(); ++n)
              sizes.push_back(pdf.GetPageSize(n, muPoints));
        } catch (const Exception& ex) {
          // An engine exception is a refusal, not a failure: its class and message are kept to
          // explain any mismatch below. Exceptions of other types are not caught and fail the
          // test.
          error = std::string(ex.ClassName()) + ": " + ex.Message();
        }
        const double seconds = cpu.Seconds();
        EXPECT_LT(seconds, 60.0);
        if (seconds > 0.5) std::printf("slow: %s %.2f s\n", name.c_str(), seconds);
        // A refusal is any file that did not load, whether it threw or LoadFromFile returned
        // false.
        if (!loaded) ++refused;

        // Only files pdfinfo opened, with encryption other than "aes" or "unknown", are held to
        // pdfinfo's answers.
        const bool comparable = e["opens"].boolean && e["encryption"].text != "aes" &&
                                e["encryption"].text != "unknown";
        if (!comparable) return;
        if (kKnownDifferences.count(name)) {
          ++known;
          return;
        }
        ++compared;
        // same can be true only if the file loaded with pdfinfo's page count; each page check
        // below can only turn it false.
        bool same = loaded && static_cast<int>(sizes.size()) == static_cast<int>(e["pages"].number);
        EXPECT_TRUE(loaded) << error;
        EXPECT_EQ(static_cast<double>(sizes.size()), e["pages"].number) << error;
        const vxtest::Json& info = e["page_info"];
        // Pages are walked up to the shorter list, so a wrong count is reported once, by the count
        // check above.
        for (size_t i = 0; i < sizes.size() && i < info.items.size(); ++i) {
          double w = info[i]["size"][0].number, h = info[i]["size"][1].number;
          // Brings pdfinfo's rotation into 0..359 even when negative: -90 gives ((-90 % 360) +
          // 360) % 360 = 270, so width and height are swapped.
          const int rot = ((static_cast<int>(info[i]["rot"].number) % 360) + 360) % 360;
          if (rot == 90 || rot == 270) std::swap(w, h);
          // A turn that is not a multiple of 90 expects 0 x 0, within 0.01 points.
          if (rot % 90 != 0) w = h = 0;
          const bool ok =
              std::fabs(sizes[i].Width - w) <= 0.01 && std::fabs(sizes[i].Height - h) <= 0.01;
          EXPECT_TRUE(ok) << "page " << i + 1 << ": " << sizes[i].Width << " x " << sizes[i].Height
                          << ", pdfinfo " << w << " x " << h;
          same = same && ok;
        }
        if (same) ++agreeing;
      });
  if (!present) GTEST_SKIP() << "no corpus at " << vxtest::kCorpusDir;
  // Every file was loaded in this one process: its peak resident memory bounds each file's.
  const double peakMb = vxtest::PeakResidentMb();
  // Every file ran in this one process, so this single peak bounds each file.
  EXPECT_LT(peakMb, 1024.0) << "peak resident memory of the corpus run";
  std::printf(
      "corpus: %.0f MB at the peak, %d files, %d refused, %d compared with pdfinfo, %d agreeing, "
      "%d known differences\n",
      peakMb, files, refused, compared, agreeing, known);
}

}  // namespace
}  // namespace vx
