// Glyphs kept between characters and pages: a kept glyph is the glyph built afresh, bit for bit,
// and a page recorded after others records as it does on a document that recorded nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/base/platform_stream.h"
#include "engine/devices/glyph_outline.h"
#include "engine/fonts/font.h"
#include "engine/model/document.h"
#include "model/pdf_builder.h"
#include "platform/graphics/metafile.h"
#include "support/temp_dir.h"

namespace {

using namespace vx;

// DejaVu Sans has a kerning table: glyphs drawn one after another are kerned.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

class StubFont : public TvxPDFont {
 public:
  explicit StubFont(TvxFontKind kind) : TvxPDFont(nullptr, nullptr, nullptr, "F1", "Stub", kind) {}
};

// Same fill mode, types and point bits.
void ExpectSamePath(const gfx::Path& a, const gfx::Path& b) {
  EXPECT_EQ(a.GetFillMode(), b.GetFillMode());
  EXPECT_EQ(a.Types(), b.Types());
  ASSERT_EQ(a.PointCount(), b.PointCount());
  if (a.PointCount() == 0) return;
  EXPECT_EQ(std::memcmp(a.Points().data(), b.Points().data(), a.PointCount() * sizeof(gfx::PointF)),
            0);
}

TEST(GlyphPathCache, KeptGlyphsAreTheGlyphsBuiltAfresh) {
  struct Draw {
    uint16_t code;
    const char* name;
    double size;
  };
  // Kerned pairs, sizes below, at and above the smallest size asked for, a turned glyph, a size
  // past the limit, a code without a glyph, one glyph at several sizes scaled from one outline;
  // the second round finds everything kept.
  const Draw trueTypeDraws[] = {
      {'A', "", 12},   {'V', "", 12},     {'A', "", 12},  {'W', "", 49.5}, {'A', "", 50},
      {'V', "", 72.3}, {'T', "", -12},    {'o', "", 1e6}, {0x378, "", 12}, {'A', "", 12},
      {'V', "", 12},   {'o', "", 9.9626}, {'o', "", 7},   {'o', "", -7},   {'o', "", 9.9626}};
  const Draw type1Draws[] = {{0, "A", 10}, {0, "V", 10}, {'A', "", 10}, {0, "no.such.glyph", 10}};
  const struct {
    const char* what;
    std::string program;
    TvxFontKind kind;
    const Draw* draws;
    size_t count;
  } fonts[] = {{"TrueType", kDejaVu, fkTrueType, trueTypeDraws, std::size(trueTypeDraws)},
               {"Type 1", kNimbusType1, fkType1, type1Draws, std::size(type1Draws)}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.what);
    const Bytes program = vxtest::ReadFileBytes(f.program);
    ASSERT_FALSE(program.empty());
    const StubFont font(f.kind);
    uint8_t error = 0;
    TvxFontProcessor kept(program, error), fresh(program, error);
    TvxGlyphPathCache cache;
    size_t keptAfterFirstRound = 0;
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < f.count; ++i) {
        const Draw& d = f.draws[i];
        SCOPED_TRACE(testing::Message() << "round " << round << ", draw " << i);
        gfx::Path a, b;
        const uint8_t ea = DrawFontGlyph(kept, font, d.code, d.name, d.size, a, &cache);
        const uint8_t eb = DrawFontGlyph(fresh, font, d.code, d.name, d.size, b);
        ASSERT_EQ(ea, eb);
        ExpectSamePath(a, b);
      }
      if (round == 0) keptAfterFirstRound = cache.Size();
    }
    EXPECT_GT(keptAfterFirstRound, 0u);
    // The second round built nothing new: kerning offsets repeat, so every glyph was found.
    EXPECT_EQ(cache.Size(), keptAfterFirstRound);
  }
}

// Three pages showing kerned text in an embedded TrueType program: the first glyph of each page
// would be kerned against the last glyph of the page recorded before, were that glyph carried
// over.
std::string KernedPages(const std::string& fontFile = kDejaVu) {
  const std::string font = vxtest::ReadFile(fontFile);
  const char* texts[] = {"(AVAWA) Tj", "(VAVA) Tj 0 -30 Td (To) Tj", "(AVAT) Tj"};
  vxtest::PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
  b.Obj(3,
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
        "/FontDescriptor 4 0 R >>");
  b.Obj(4,
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1000 1000] "
        "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>");
  b.Obj(5, "<< /Length " + std::to_string(font.size()) + " >>\nstream\n" + font + "\nendstream");
  for (int p = 0; p < 3; ++p) {
    const std::string content =
        "BT /F1 " + std::to_string(18 + 6 * p) + " Tf 20 100 Td " + texts[p] + " ET";
    b.Obj(10 + p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Contents " +
                      std::to_string(20 + p) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    b.Obj(20 + p, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  return b.Finish(b.Table(23, "/Root 1 0 R"));
}

std::unique_ptr<TvxPDDocument> Open(const std::string& bytes) {
  auto doc = std::make_unique<TvxPDDocument>();
  doc->Load(std::make_shared<TMemoryStream>(bytes));
  return doc;
}

TEST(GlyphPathCache, PagesRecordAsOnADocumentThatRecordedNothingElse) {
  const std::string pdf = KernedPages();
  auto shared = Open(pdf);
  ASSERT_EQ(shared->GetPageCount(), 3);
  for (int page : {1, 2, 3, 1, 3, 2}) {
    SCOPED_TRACE(page);
    for (bool playedOnly : {false, true}) {
      const auto again = shared->RecordPage(page, 150, 150, 0, true, true, playedOnly);
      const auto alone = Open(pdf)->RecordPage(page, 150, 150, 0, true, true, playedOnly);
      ASSERT_TRUE(again && alone);
      EXPECT_GT(again->Data().size(), 1000u);  // the glyphs are there
      EXPECT_TRUE(again->Data() == alone->Data());
    }
  }
}

// The document keeps font programs by their stream's object number: a document loaded in its
// place, holding another program under the same number, draws with its own.
TEST(GlyphPathCache, AnotherDocumentLoadedInPlaceDrawsWithItsOwnPrograms) {
  const std::string first = KernedPages();
  const std::string second =
      KernedPages("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
  TvxPDDocument doc;
  doc.Load(std::make_shared<TMemoryStream>(first));
  const auto before = doc.RecordPage(1, 150, 150, 0, true, true);
  doc.Load(std::make_shared<TMemoryStream>(second));
  const auto after = doc.RecordPage(1, 150, 150, 0, true, true);
  const auto alone = Open(second)->RecordPage(1, 150, 150, 0, true, true);
  ASSERT_TRUE(before && after && alone);
  EXPECT_FALSE(before->Data() == alone->Data());  // the two programs draw differently
  EXPECT_TRUE(after->Data() == alone->Data());
}

}  // namespace
