// The first page of every file of the shared corpus recorded and played as BMP output at Low
// quality: whatever the file holds, the page comes out at its measured size within a time bound,
// and an exception leaving the output is one of the engine's own (for a file that does not load
// or a page that cannot be measured).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/exceptions.h"
#include "engine/component/pdf_document.h"
#include "platform/graphics/metafile.h"
#include "support/corpus.h"
#include "support/cpu_stopwatch.h"

namespace vx {
namespace {

TEST(CorpusRender, FirstPagesComeOutAtTheirSize) {
  int rendered = 0, refused = 0;
  const bool present =
      vxtest::ForEachCorpusFile([&](const vxtest::CorpusFile& file, TvxPDFDocument& pdf) {
        try {
          if (!pdf.LoadFromFile(file.path.string()) || pdf.PageCount() < 1) {
            ++refused;
            return;
          }
        } catch (const EScrivlet&) {
          ++refused;
          return;
        }
        const vxtest::CpuStopwatch cpu;
        try {
          const TvxPageSize px = pdf.GetPageSize(1, muPixels);
          const auto bitmap = pdf.RenderToBitmap(1, 72, 72, 0);
          if (px.Width > 0) {
            EXPECT_EQ(bitmap->Pixels.Width(), std::max(1.0, std::nearbyint(px.Width)));
            EXPECT_EQ(bitmap->Pixels.Height(), std::max(1.0, std::nearbyint(px.Height)));
          }
          const auto emf = pdf.RenderToStream(1, 72, 72, 0);
          EXPECT_GT(gfx::Metafile::FromBytes(emf->Bytes())->FrameWidth(), 0);
          ++rendered;
        } catch (const EScrivlet& ex) {
          std::printf("not rendered: %s: %s: %s\n", file.name.c_str(), ex.ClassName(),
                      ex.Message().c_str());
        }
        const double seconds = cpu.Seconds();
        EXPECT_LT(seconds, 120.0);
      });
  if (!present) GTEST_SKIP() << "no corpus at " << vxtest::kCorpusDir;
  std::printf("corpus render: %d first pages drawn, %d files refused\n", rendered, refused);
  EXPECT_GT(rendered, 300);
}

}  // namespace
}  // namespace vx
