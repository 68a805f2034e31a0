// The image device's text: fonts of real pages to outline sources, characters to paths.
#include "engine/devices/text_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/base/platform_stream.h"
#include "engine/fonts/font.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/render/resource.h"
#include "engine/render/state.h"
#include "render/trace_fixture.h"

namespace {

using namespace vx;

std::unique_ptr<TvxPDDocument> Load(const std::string& name, const char* folder = "/text/") {
  std::ifstream file(std::string(RASTRIX_TEST_DATA_DIR) + folder + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto doc = std::make_unique<TvxPDDocument>();
  doc->Load(std::make_shared<TMemoryStream>(bytes));
  return doc;
}

TvxPDFont* PageFont(TvxPDDocument& doc, const char* name) {
  TvxPDResource* resources = doc.GetPage(1)->GetResources();
  return resources ? resources->GetFont(name) : nullptr;
}

TEST(TextPainter, PaintAndClipFromRenderMode) {
  const struct {
    double mode;
    TvxGlyphPaint paint;
    bool clips;
  } cases[] = {{0, TvxGlyphPaint::Fill, false},
               {1, TvxGlyphPaint::Stroke, false},
               {2, TvxGlyphPaint::FillThenStroke, false},
               {3, TvxGlyphPaint::None, false},
               {4, TvxGlyphPaint::Fill, true},
               {5, TvxGlyphPaint::Stroke, true},
               {6, TvxGlyphPaint::FillThenStroke, true},
               {7, TvxGlyphPaint::None, true},
               {8, TvxGlyphPaint::None, false},
               {-1, TvxGlyphPaint::None, false},
               {4.5, TvxGlyphPaint::None, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(GlyphPaintFor(c.mode), c.paint) << c.mode;
    EXPECT_EQ(GlyphClipsFor(c.mode), c.clips) << c.mode;
  }
}

// Embedded programs go through one processor each; the outline sits at the text position,
// raised by the rise, scaled by the horizontal scaling, in a nonzero-filled path.
TEST(TextPainter, EmbeddedFontCharacters) {
  for (const char* file : {"text_truetype.pdf", "text_cff.pdf", "text_type1.pdf"}) {
    SCOPED_TRACE(file);
    auto doc = Load(file);
    TvxPDFont* font = PageFont(*doc, "F1");
    ASSERT_NE(font, nullptr);
    auto state = TvxPDState::Create(0, 72, 72, nullptr);
    state->SetFont(font);
    state->SetFontSize(20);
    TvxTextPainter painter;
    painter.UpdateFont(*state);
    ASSERT_NE(painter.Processor(), nullptr);
    painter.UpdateFont(*state);
    EXPECT_EQ(painter.ProcessorCount(), 1u) << "one processor per program";

    TvxGlyphDraw plain, moved;
    ASSERT_TRUE(painter.BuildChar(*state, 'H', 0, 0, "H", plain));
    EXPECT_EQ(plain.paint, TvxGlyphPaint::Fill);
    EXPECT_EQ(plain.path.GetFillMode(), gfx::FillMode::Winding);
    const gfx::RectF box = plain.path.GetBounds();
    // An H of a sans face at 20 units: cap height some 14 above the baseline (y is negated).
    EXPECT_NEAR(box.y + box.height, 0, 0.5);
    EXPECT_NEAR(box.height, 14.3, 1.0);

    state->SetRise(3);
    state->SetHorizontalScaling(0.5);
    state->SetRenderMode(6);
    state->SetLineWidth(2);
    ASSERT_TRUE(painter.BuildChar(*state, 'H', 10, 20, "H", moved));
    EXPECT_EQ(moved.paint, TvxGlyphPaint::FillThenStroke);
    EXPECT_NEAR(moved.path.GetBounds().width, box.width / 2, 0.1);
    EXPECT_DOUBLE_EQ(moved.prepend.dx, 10);
    EXPECT_DOUBLE_EQ(moved.prepend.dy, -23);

    EXPECT_FALSE(painter.BuildChar(*state, 'H', HUGE_VAL, 0, "H", moved))
        << "a position past any page draws nothing";
    state->SetRenderMode(7);
    ASSERT_TRUE(painter.BuildChar(*state, 'H', 0, 0, "H", moved)) << "clipping only";
    EXPECT_EQ(moved.paint, TvxGlyphPaint::None);
    EXPECT_TRUE(moved.clips);
    state->SetRenderMode(3);
    EXPECT_FALSE(painter.BuildChar(*state, 'H', 0, 0, "H", moved));
  }
}

// A painter keeps the program it draws from: the one buffer the font read, not a copy of it,
// which still draws (glyphs not drawn before included) once that document is closed and another
// document brings the same program.
TEST(TextPainter, ProgramOutlivesItsDocument) {
  for (const char* file : {"text_truetype.pdf", "text_cff.pdf", "text_type1.pdf"}) {
    SCOPED_TRACE(file);
    TvxTextPainter painter;
    auto draw = [](TvxTextPainter& p, TvxPDFont* font, uint16_t code, const char* name) {
      auto state = TvxPDState::Create(0, 72, 72, nullptr);
      state->SetFont(font);
      state->SetFontSize(20);
      p.UpdateFont(*state);
      TvxGlyphDraw glyph;
      EXPECT_TRUE(p.BuildChar(*state, code, 0, 0, name, glyph));
      return glyph.path;
    };
    auto first = Load(file);
    TvxPDFont* firstFont = PageFont(*first, "F1");
    ASSERT_NE(firstFont, nullptr);
    draw(painter, firstFont, 'H', "H");
    const TvxFontProcessor* processor = painter.Processor();
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->FontProgram().data(), firstFont->GetFontProgramBytes()->data());
    first.reset();

    auto second = Load(file);
    TvxPDFont* secondFont = PageFont(*second, "F1");
    ASSERT_NE(secondFont, nullptr);
    painter.BeginPage();
    const gfx::Path kept = draw(painter, secondFont, 'e', "e");
    EXPECT_EQ(painter.Processor(), processor) << "found again by its bytes";
    EXPECT_NE(processor->FontProgram().data(), secondFont->GetFontProgramBytes()->data());
    TvxTextPainter fresh;
    const gfx::Path built = draw(fresh, secondFont, 'e', "e");
    ASSERT_GT(built.PointCount(), 0u);
    EXPECT_EQ(kept.Types(), built.Types());
    ASSERT_EQ(kept.PointCount(), built.PointCount());
    EXPECT_EQ(std::memcmp(kept.Points().data(), built.Points().data(),
                          built.PointCount() * sizeof(gfx::PointF)),
              0);
  }
}

// Fonts not embedded: the standard names reach the installed clones of the standard families
// through the substitution list; a negative size turns the glyph about its origin.
TEST(TextPainter, InstalledFontCharacters) {
  auto doc = Load("text_base14.pdf");
  const TvxFontNameMap empty;  // a document without an installed-font provider
  TvxTextPainter painter([&empty] { return &empty; });
  const struct {
    const char* resource;
    const char* resolved;
  } cases[] = {{"F1", "Nimbus Sans"}, {"F2", "Nimbus Roman"}, {"F3", "Nimbus Mono PS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    TvxPDFont* font = PageFont(*doc, c.resource);
    ASSERT_NE(font, nullptr);
    auto state = TvxPDState::Create(0, 72, 72, nullptr);
    state->SetFont(font);
    state->SetFontSize(0);
    painter.UpdateFont(*state);
    EXPECT_EQ(state->GetFontSize(), 8) << "a size of 0 draws at 8";
    ASSERT_NE(painter.InstalledFamily(), nullptr);
    EXPECT_EQ(painter.InstalledFamily()->ResolvedName(), c.resolved);
    EXPECT_EQ(painter.InstalledStyle(), gfx::kFontRegular);

    state->SetFontSize(20);
    TvxGlyphDraw up, turned;
    ASSERT_TRUE(painter.BuildChar(*state, 'H', 0, 0, "", up));
    state->SetFontSize(-20);
    ASSERT_TRUE(painter.BuildChar(*state, 'H', 0, 0, "", turned));
    const gfx::RectF a = up.path.GetBounds(), b = turned.path.GetBounds();
    EXPECT_NEAR(a.y + a.height, 0, 0.5) << "baseline at the origin";
    EXPECT_GT(a.height, 10);
    EXPECT_NEAR(b.y, -(a.y + a.height), 0.01);
    EXPECT_NEAR(b.x, -(a.x + a.width), 0.01);
    EXPECT_NEAR(b.height, a.height, 0.01);
  }
}

// Fonts not embedded whose style a name spells: a TrueType /Arial,Italic whose descriptor says
// only /Arial, and standard families with a comma style (the stand-in clones, whatever the
// subtype), each drawn in the installed face of that style.
TEST(TextPainter, InstalledStyleFromEitherName) {
  auto doc = Load("name_styles.pdf", "/fonts/choice/");
  const struct {
    const char* resource;
    const char* resolved;
    gfx::FontStyle style;
  } cases[] = {{"F1", "Nimbus Sans", gfx::kFontItalic},     // Arial,Italic
               {"F2", "Nimbus Sans", gfx::kFontBold},       // Helvetica,Bold
               {"F3", "Nimbus Sans", gfx::kFontItalic},     // Helvetica,Italic
               {"F4", "Nimbus Roman", gfx::kFontBold},      // Times,Bold
               {"F5", "Nimbus Mono PS", gfx::kFontItalic},  // Courier,Italic
               {"F6", "Nimbus Roman", gfx::kFontBoldItalic}};
  TvxTextPainter painter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    TvxPDFont* font = PageFont(*doc, c.resource);
    ASSERT_NE(font, nullptr);
    auto state = TvxPDState::Create(0, 72, 72, nullptr);
    state->SetFont(font);
    state->SetFontSize(20);
    painter.UpdateFont(*state);
    ASSERT_NE(painter.InstalledFamily(), nullptr);
    EXPECT_EQ(painter.InstalledFamily()->ResolvedName(), c.resolved);
    EXPECT_EQ(painter.InstalledStyle(), c.style);
  }
}

// A program FreeType cannot read is drawn with the fallback family, not left out.
TEST(TextPainter, UnreadableProgramFallsBackToInstalledFont) {
  vxtest::OnePage page;
  page.streams = {"BT /F1 12 Tf (A) Tj ET"};
  page.resources = "<< /Font << /F1 20 0 R >> >>";
  page.objects[20] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FirstChar 65 /LastChar 65 "
      "/Widths [600] /FontDescriptor 21 0 R >>";
  page.objects[21] = "<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontFile2 22 0 R >>";
  page.objects[22] = vxtest::Stream("", std::string(300, 'x'));
  auto doc = vxtest::LoadBytes(page.Build());
  TvxPDFont* font = PageFont(*doc, "F1");
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->GetFontProgramBytes(), nullptr);
  auto state = TvxPDState::Create(0, 72, 72, nullptr);
  state->SetFont(font);
  state->SetFontSize(12);
  TvxTextPainter painter;
  painter.UpdateFont(*state);
  EXPECT_EQ(painter.Processor(), nullptr);
  ASSERT_NE(painter.InstalledFamily(), nullptr);
  EXPECT_EQ(painter.InstalledFamily()->Name(), "Arial Unicode MS");
  TvxGlyphDraw glyph;
  EXPECT_TRUE(painter.BuildChar(*state, 'A', 0, 0, "", glyph));
}

}  // namespace
