// Every file of the shared corpus: its cross-reference data read, or one of the engine's
// exceptions raised, and its first objects fetched or found absent.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/exceptions.h"
#include "engine/model/xref.h"
#include "model/reader_doc.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

constexpr uintmax_t kFetchUpTo = 512 * 1024;

TEST(XRefCorpus, EveryFileOpensOrRaisesAnEngineException) {
  const std::filesystem::path dir = std::filesystem::path(RASTRIX_CORPUS_DIR) / "pdf";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int opened = 0, refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pdf") continue;
    vxtest::ReaderDoc doc(vxtest::ReadFile(entry.path().string()));
    try {
      doc.Open();
    } catch (const EScrivlet&) {
      ++refused;
      continue;
    }
    ++opened;
    TvxPDXRef* xref = doc.Reader().GetXRef();
    ASSERT_NE(xref, nullptr) << entry.path();
    EXPECT_NE(xref->GetTrailer(), nullptr) << entry.path();
    // Objects whose filter chain raises count as read; the reader itself must not fail.
    // Large files are only opened: parsing their big object streams takes seconds in the
    // sanitizer build.
    if (std::filesystem::file_size(entry.path()) > kFetchUpTo) continue;
    for (int32_t n = 0; n < std::min(xref->GetCount(), 200); ++n) {
      try {
        doc.GetObject(n);
      } catch (const EScrivlet&) {
      }
    }
  }
  EXPECT_GT(opened, refused);
  std::printf("corpus: %d files opened, %d refused\n", opened, refused);
}

}  // namespace
}  // namespace vx
