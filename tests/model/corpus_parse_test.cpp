// The first objects of every real-world file in the corpus, parsed and the start of their
// stream data read through their filter chains: nothing may crash, hang or raise anything
// but the engine's own exceptions.
#include <gtest/gtest.h>

#include "engine/base/exceptions.h"
#include "support/corpus.h"
#include "support/pd_test_doc.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

TEST(CorpusParse, ObjectsParseAndTheirDataReads) {
  int files = 0, streams = 0;
  const bool present =
      vxtest::ForEachCorpusFile([&](const vxtest::CorpusFile& file, TvxPDFDocument&) {
        vxtest::TestDoc doc(vxtest::ReadFile(file.path.string()));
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
      });
  if (!present) GTEST_SKIP() << "no corpus";
  EXPECT_GT(files, 300);
  EXPECT_GT(streams, 1000);
}

}  // namespace
}  // namespace vx
