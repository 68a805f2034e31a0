// What a saved EMF file holds of text: glyph outlines at the font's size and no hint meant for
// our own player. Only a recording that is played and never saved places glyphs on the pixel
// grid through a text rendering hint.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/graphics/emf_records.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"
#include "render/trace_fixture.h"

namespace vx {
namespace {

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Counts the EMF+ records of `type` inside the EMF comment records of `bytes`.
int CountPlusRecords(const std::vector<uint8_t>& bytes, uint16_t type) {
  constexpr uint32_t kComment = 70, kPlusTag = 0x2B464D45;  // EMR_COMMENT, "EMF+"
  int count = 0;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint32_t kind = U32(&bytes[at]), size = U32(&bytes[at + 4]);
    if (size < 8 || at + size > bytes.size()) break;
    if (kind == kComment && size >= 16 && U32(&bytes[at + 12]) == kPlusTag) {
      const size_t end = at + 12 + U32(&bytes[at + 8]);
      for (size_t p = at + 16; p + 12 <= end && end <= at + size;) {
        uint16_t plusType;
        std::memcpy(&plusType, &bytes[p], 2);
        const uint32_t plusSize = U32(&bytes[p + 4]);
        if (plusSize < 12) break;
        count += plusType == type;
        p += plusSize;
      }
    }
    at += size;
  }
  return count;
}

// A Helvetica page recorded twice: as for saving, and as for playing only.
struct Recordings {
  gfx::MetafilePtr saved, played;
};

Recordings RecordBoth(const std::string& content, double dpi) {
  vxtest::OnePage p;
  p.resources = "<< /Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  p.streams = {content};
  auto doc = vxtest::LoadBytes(p.Build());
  return {doc->RecordPage(1, dpi, dpi, 0, true, false, false),
          doc->RecordPage(1, dpi, dpi, 0, true, false, true)};
}

TEST(SavedRecording, CarriesNoTextHintWhereAPlayedRecordingDoes) {
  const auto [saved, played] =
      RecordBoth("BT /H 12 Tf 10 40 Td (Hinted only when played) Tj ET 0 0 10 10 re f", 150);
  ASSERT_TRUE(saved && played);
  // Only the page's own antialiasing setting, made once at its start.
  EXPECT_EQ(CountPlusRecords(saved->Data(), gfx::emf::kPlusSetTextRenderingHint), 1);
  EXPECT_GE(CountPlusRecords(played->Data(), gfx::emf::kPlusSetTextRenderingHint), 20);
  EXPECT_GT(CountPlusRecords(saved->Data(), gfx::emf::kPlusFillPath), 20);
}

int64_t DarkPixelsInRows(const gfx::Bitmap& b, int top, int bottom) {
  int64_t n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < b.Width(); ++x) n += (b.Pixel(x, y) & 0xFF) < 128;
  return n;
}

TEST(SavedRecording, AStrokedGlyphLeavesThePenAsTheStateHasItInBoth) {
  // The line after the text is stroked with the state's pen: 20 points wide.
  const auto [saved, played] =
      RecordBoth("20 w BT /H 12 Tf 1 Tr 10 60 Td (A) Tj ET 10 20 m 150 20 l S", 72);
  ASSERT_TRUE(saved && played);
  const int w = int(saved->FrameWidth()), h = int(saved->FrameHeight());
  const gfx::Bitmap a = gfx::RenderMetafile(*saved, w, h, 0);
  const gfx::Bitmap b = gfx::RenderMetafile(*played, w, h, 0);
  const int64_t line = DarkPixelsInRows(a, h - 40, h);
  EXPECT_NEAR(line, 140 * 20, 140 * 2);
  EXPECT_EQ(DarkPixelsInRows(b, h - 40, h), line);
}

}  // namespace
}  // namespace vx
