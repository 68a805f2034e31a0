// Every file of the shared corpus: its cross-reference data read, or one of the engine's
// exceptions raised, and its first objects fetched or found absent.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/exceptions.h"
#include "engine/model/xref.h"
#include "model/reader_doc.h"
#include "support/corpus.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

constexpr uintmax_t kFetchUpTo = 512 * 1024;

TEST(XRefCorpus, EveryFileOpensOrRaisesAnEngineException) {
  int opened = 0, refused = 0;
  const bool present =
      vxtest::ForEachCorpusFile([&](const vxtest::CorpusFile& file, TvxPDFDocument&) {
        vxtest::ReaderDoc doc(vxtest::ReadFile(file.path.string()));
        try {
          doc.Open();
        } catch (const EScrivlet&) {
          ++refused;
          return;
        }
        ++opened;
        TvxPDXRef* xref = doc.Reader().GetXRef();
        ASSERT_NE(xref, nullptr);
        EXPECT_NE(xref->GetTrailer(), nullptr);
        // Objects whose filter chain raises count as read; the reader itself must not fail.
        // Large files are only opened: parsing their big object streams takes seconds in the
        // sanitizer build.
        if (std::filesystem::file_size(file.path) > kFetchUpTo) return;
        for (int32_t n = 0; n < std::min(xref->GetCount(), 200); ++n) {
          try {
            doc.GetObject(n);
          } catch (const EScrivlet&) {
          }
        }
      });
  if (!present) GTEST_SKIP() << "no corpus at " << vxtest::kCorpusDir;
  EXPECT_GT(opened, refused);
  std::printf("corpus: %d files opened, %d refused\n", opened, refused);
}

}  // namespace
}  // namespace vx
