// Widget appearances are drawn in the page's own clip and transform, whatever the content left
// in force outside its q and Q.
#include <gtest/gtest.h>

#include "platform/graphics/metafile_player.h"
#include "render/trace_fixture.h"

namespace vx {
namespace {

// The colour (0xRRGGBB) of the page's point (x, y) in a rendering of the 200 x 100 page.
uint32_t PagePoint(const gfx::Bitmap& b, double x, double y) {
  const int px = static_cast<int>(x / 200 * b.Width()),
            py = static_cast<int>((1 - y / 100) * b.Height());
  return b.Pixel(px, py) & 0xFFFFFF;
}

TEST(AnnotationPageState, ContentClipAndMatrixLeftOpenDoNotReachTheAppearance) {
  const struct {
    const char* content;
    const char* why;
  } rows[] = {
      {"0 0 1 rg 0 0 10 10 re W n 0 0 200 100 re f", "a clip to the bottom left corner"},
      {"0 0 1 rg 0 0 10 10 re f 1 0 0 1 100 30 cm", "a translation off the widget"},
      {"q 0 0 1 rg 0 0 10 10 re W n 0 0 200 100 re f Q", "a clip inside q and Q"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    vxtest::OnePage p;
    p.streams = {row.content};
    p.pageExtra = "/Annots [21 0 R]";
    p.objects[20] = vxtest::Stream("/BBox [0 0 20 20]", "1 0 0 rg 0 0 20 20 re f");
    p.objects[21] = "<< /Type /Annot /Subtype /Widget /Rect [30 40 50 60] /AP << /N 20 0 R >> >>";
    auto doc = vxtest::LoadBytes(p.Build());
    const gfx::MetafilePtr mf = doc->RecordPage(1, 72, 72, 0, true, true);
    ASSERT_TRUE(mf);
    const gfx::Bitmap b = gfx::RenderMetafile(*mf, static_cast<int>(mf->FrameWidth()),
                                              static_cast<int>(mf->FrameHeight()));
    EXPECT_EQ(PagePoint(b, 40, 50), 0xFF0000u) << "the widget at its place";
    EXPECT_EQ(PagePoint(b, 5, 5), 0x0000FFu) << "the content";
    EXPECT_EQ(PagePoint(b, 140, 80), 0xFFFFFFu) << "nothing where the translation pointed";
  }
}

}  // namespace
}  // namespace vx
