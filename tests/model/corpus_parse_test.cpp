// The first objects of every real-world file in the corpus, parsed and the start of their
// stream data read through their filter chains: nothing may crash, hang or raise anything
// but the engine's own exceptions.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/exceptions.h"
#include "support/pd_test_doc.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

TEST(CorpusParse, ObjectsParseAndTheirDataReads) {
  const std::filesystem::path dir = std::filesystem::path(RASTRIX_CORPUS_DIR) / "pdf";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  int files = 0, streams = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pdf") continue;
    vxtest::TestDoc doc(vxtest::ReadFile(entry.path().string()));
    ++files;
    for (int32_t num = 1; num <= 200; ++num) {
      TvxPDBaseObject* o = doc.GetObject(num);
      if (!o || !o->IsStream()) continue;
      auto& s = static_cast<TvxPDStream&>(*o);
      try {
        s.Reset();
        uint8_t buf[4096];
        s.GetStream()->ReadBytes(buf, sizeof buf);
        ++streams;
      } catch (const EScrivlet&) {
        // damaged or encrypted data: the engine's own failure
      }
    }
  }
  EXPECT_GT(files, 300);
  EXPECT_GT(streams, 1000);
}

}  // namespace
}  // namespace vx
