// The device's text pieces: glyph outlines into paths, the character map and glyph choice for
// embedded fonts, the processor cache, and installed fonts for fonts not embedded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/devices/glyph_outline.h"
#include "engine/devices/installed_fonts.h"
#include "engine/fonts/font.h"
#include "engine/fonts/font_name.h"
#include "engine/fonts/glyph_choice.h"
#include "support/temp_dir.h"

namespace {

using namespace vx;

std::string Fixture(const std::string& name) {
  return std::string(RASTRIX_TEST_DATA_DIR) + "/fonts/" + name;
}

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// A font with the properties the device reads, set directly.
class StubFont : public TvxPDFont {
 public:
  StubFont(TvxFontKind kind, std::string encoding = "", std::string baseEncoding = "",
           bool symbolic = false, bool cid = false)
      : TvxPDFont(nullptr, nullptr, nullptr, "F1", "Stub", kind), cid_(cid) {
    encodingName_ = std::move(encoding);
    baseEncodingName_ = std::move(baseEncoding);
    flags_ = symbolic ? uint32_t{ffSymbolic} : 0u;
  }
  bool IsCIDFont() const override { return cid_; }

 private:
  bool cid_;
};

TEST(GlyphOutline, PointsBecomeClosedFiguresWithConicsRaised) {
  const TvxPointsList points = {1, 0,  0, 2, 6,  0, 3,  9, 3,  6, 6, 2, 0, 0,  // figure 1
                                1, 10, 0, 4, 11, 1, 12, 2, 13, 3};             // figure 2, open
  gfx::Path path;
  AddGlyphOutline(&path, points, false, 0, 0, false);
  EXPECT_EQ(path.GetFillMode(), gfx::FillMode::Winding);
  const auto& p = path.Points();
  const auto& t = path.Types();
  ASSERT_EQ(p.size(), 10u);
  // Quadratic (6,0) (9,3) (6,6): cubic controls at 2/3 of the way to the control point.
  EXPECT_FLOAT_EQ(p[2].x, 8);
  EXPECT_FLOAT_EQ(p[2].y, 2);
  EXPECT_FLOAT_EQ(p[3].x, 8);
  EXPECT_FLOAT_EQ(p[3].y, 4);
  EXPECT_FLOAT_EQ(p[4].x, 6);
  EXPECT_FLOAT_EQ(p[4].y, 6);
  EXPECT_EQ(t[0] & gfx::kPathTypeMask, gfx::kPathStart);
  EXPECT_TRUE(t[5] & gfx::kPathCloseSubpath);
  EXPECT_EQ(t[6] & gfx::kPathTypeMask, gfx::kPathStart);
  EXPECT_FLOAT_EQ(p[6].x, 10);
  EXPECT_FLOAT_EQ(p[9].x, 13);
  EXPECT_TRUE(t[9] & gfx::kPathCloseSubpath) << "the last figure is closed too";

  gfx::Path evenOdd;
  AddGlyphOutline(&evenOdd, points, true, 0, 0, false);
  EXPECT_EQ(evenOdd.GetFillMode(), gfx::FillMode::Alternate);
}

TEST(GlyphOutline, CharacterMapFromTheFont) {
  struct Case {
    TvxFontKind kind;
    const char* encoding;
    const char* base;
    bool symbolic;
    uint32_t map;
  };
  const Case cases[] = {
      {fkTrueType, "WinAnsiEncoding", "", true, kCharMapAny},
      {fkTrueType, "WinAnsiEncoding", "", false, kCharMapUnicode},
      {fkTrueType, "MacRomanEncoding", "", false, kCharMapAppleRoman},
      {fkTrueType, "CustomEncoding", "WinAnsiEncoding", false, kCharMapUnicode},
      {fkTrueType, "CustomEncoding", "MacRomanEncoding", false, kCharMapAppleRoman},
      {fkTrueType, "", "", false, kCharMapAppleRoman},
      {fkType1, "MacRomanEncoding", "", false, kCharMapAppleRoman},
      {fkType1C, "WinAnsiEncoding", "", false, kCharMapAny},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " kind " + std::to_string(c.kind));
    EXPECT_EQ(CharMapFor(StubFont(c.kind, c.encoding, c.base, c.symbolic)), c.map);
  }
}

// Bounds of a glyph drawn through the device's choice of mode, against the same glyph drawn
// directly by code at 50 pixels and scaled by size / 50.
TEST(GlyphOutline, GlyphChoiceAndScale) {
  const Bytes dejavu = vxtest::ReadFileBytes(kDejaVu);
  uint8_t error = 0;
  TvxFontProcessor reference(dejavu, error);
  gfx::Path a50;
  ASSERT_EQ(DrawFontGlyph(reference, StubFont(fkTrueType), 'A', "", 50, a50), 0);
  const gfx::RectF box = a50.GetBounds();
  ASSERT_GT(box.width, 20);

  struct Case {
    const char* what;
    Bytes program;
    TvxPDFont* font;
    uint16_t code;
    const char* name;
    double size;
    double scale;  // of the 50-pixel A; 0: no glyph
  };
  StubFont trueType(fkTrueType), cid(fkCIDType2, "", "", false, true), type1(fkType1);
  const Case cases[] = {
      {"TrueType by code, small", dejavu, &trueType, 'A', "", 10, 0.2},
      {"negative size turns the glyph", dejavu, &trueType, 'A', "", -10, -0.2},
      {"large sizes are asked for at their size", dejavu, &trueType, 'A', "", 100, 2},
      {"sizes past the limit are scaled from it", dejavu, &trueType, 'A', "", 1e6, 1e6 / 50},
      {"CID font by glyph index", dejavu, &cid, 36, "", 50, 1},
      {"symbol TrueType retried at U+F000 + code", vxtest::ReadFileBytes(Fixture("symbol.ttf")),
       &trueType, 'A', "", 50, 1},
      {"size not a number", dejavu, &trueType, 'A', "", NAN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TvxFontProcessor p(c.program, error);
    gfx::Path glyph;
    const uint8_t result = DrawFontGlyph(p, *c.font, c.code, c.name, c.size, glyph);
    if (c.scale == 0) {
      EXPECT_NE(result, 0);
      continue;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(glyph.GetFillMode(), gfx::FillMode::Winding);
    const gfx::RectF b = glyph.GetBounds();
    const double tolerance = std::fabs(c.scale) * 1.5 + 0.05;
    if (c.scale > 0) {
      EXPECT_NEAR(b.x, box.x * c.scale, tolerance);
      EXPECT_NEAR(b.y, box.y * c.scale, tolerance);
    } else {
      // Turned by half a turn: the right edge goes to the left, the top to the bottom.
      EXPECT_NEAR(b.x, (box.x + box.width) * c.scale, tolerance);
      EXPECT_NEAR(b.y, (box.y + box.height) * c.scale, tolerance);
    }
    EXPECT_NEAR(b.width, box.width * std::fabs(c.scale), tolerance);
    EXPECT_NEAR(b.height, box.height * std::fabs(c.scale), tolerance);
  }

  // A TrueType code that no character map holds draws glyph 0, the missing-glyph shape.
  TvxFontProcessor p(dejavu, error);
  gfx::Path missing, notdef;
  ASSERT_EQ(DrawFontGlyph(p, trueType, 0x0378, "", 50, missing), 0);
  ASSERT_EQ(DrawFontGlyph(p, cid, 0, "", 50, notdef), 0);
  EXPECT_GT(missing.PointCount(), 0u);
  EXPECT_EQ(missing.Points().size(), notdef.Points().size());

  // Type 1 kinds go by glyph name, by code when the name is empty.
  TvxFontProcessor t1(vxtest::ReadFileBytes(kNimbusType1), error);
  gfx::Path byName, byCode, wrongName;
  ASSERT_EQ(DrawFontGlyph(t1, type1, 0, "A", 50, byName), 0);
  ASSERT_EQ(DrawFontGlyph(t1, type1, 'A', "", 50, byCode), 0);
  EXPECT_GT(byName.PointCount(), 4u);
  EXPECT_EQ(byName.Points().size(), byCode.Points().size());
  EXPECT_EQ(DrawFontGlyph(t1, type1, 'A', "no.such.glyph", 50, wrongName), 25);
}

TEST(InstalledFonts, CleaningAndChoice) {
  struct Clean {
    const char* name;
    const char* cleaned;
    bool bold, italic;
  };
  // Each name cleaned for the installed-font list, then as the font compares it with the
  // standard 14 names (blanks, "-" and the style words kept; the flags the same).
  const Clean cleans[] = {
      {"Arial,BoldItalic", "Arial", true, true},
      {"TimesNewRomanPS-BoldItalicMT", "TimesNewRoman", true, true},
      {"Courier New+Bold", "CourierNew", true, false},
      {"Helvetica-Oblique", "HelveticaOblique", false, false},
      {"BOLDFace-Bold", "FaceBold", true, false},  // the first "Bold" in any case goes
      {"Verdana,italic", "Verdanaitalic", false, false},
  };
  const char* const keptStyle[] = {"ArialBoldItalic", "TimesNewRoman-BoldItalic",
                                   "Courier NewBold", "Helvetica-Oblique",
                                   "BOLDFace-Bold",   "Verdanaitalic"};
  for (size_t i = 0; i < std::size(cleans); ++i) {
    const Clean& c = cleans[i];
    for (const auto how : {TvxFontNameCleaning::FamilyOnly, TvxFontNameCleaning::KeepStyle}) {
      bool bold = false, italic = false;
      const bool family = how == TvxFontNameCleaning::FamilyOnly;
      EXPECT_EQ(CleanFontName(c.name, how, bold, italic), family ? c.cleaned : keptStyle[i])
          << c.name;
      EXPECT_EQ(bold, c.bold) << c.name;
      EXPECT_EQ(italic, c.italic) << c.name;
    }
  }

  const TvxFontNameMap map = {
      {"Arial", "Arial"}, {"LiberationSerif", "Liberation Serif"}, {"Tahoma,Bold", "DejaVu Sans"}};
  struct Choice {
    const char* name;
    const char* baseFont;  // as the font dictionary writes it
    bool fontBold, fontItalic;
    const char* family;
    gfx::FontStyle style;
  };
  const Choice choices[] = {
      {"Arial,BoldItalic", "", false, false, "Arial", gfx::kFontBoldItalic},
      // Found as it is spelled and no name spells a style: the font's own style.
      {"LiberationSerif", "LiberationSerif", true, true, "Liberation Serif", gfx::kFontBoldItalic},
      // Found as it is spelled, the name's own style holds (the font's flags do not).
      {"Tahoma,Bold", "", false, true, "DejaVu Sans", gfx::kFontBold},
      {"liberationserif", "", false, false, "Liberation Serif", gfx::kFontRegular},
      {"Arial-Italic", "", true, false, "Arial", gfx::kFontBoldItalic},
      {"Unknown", "", false, true, "Arial Unicode MS", gfx::kFontItalic},
      {"TimesNewRoman,Bold", "", false, false, "Times", gfx::kFontBold},
      {"", "", false, false, "Arial Unicode MS", gfx::kFontRegular},
      // The descriptor's name finds the family; the style the base font spells still holds,
      // and the font's own only where no name spells one.
      {"Arial", "Arial,Italic", false, false, "Arial", gfx::kFontItalic},
      {"Arial", "Arial-Bold", false, true, "Arial", gfx::kFontBold},
      {"Arial", "Arial,BoldItalic", false, false, "Arial", gfx::kFontBoldItalic},
      {"TimesNewRoman", "TimesNewRoman-Italic", true, false, "Times", gfx::kFontItalic},
      {"TimesNewRoman", "TimesNewRoman", true, false, "Times", gfx::kFontBold},
  };
  for (const auto& c : choices) {
    const TvxInstalledFontChoice got =
        ChooseInstalledFont(map, c.name, c.baseFont, c.fontBold, c.fontItalic);
    EXPECT_EQ(got.family, c.family) << c.name;
    EXPECT_EQ(got.style, c.style) << c.name;
  }
}

// The installed families as a list, and the core Windows names resolved to the clones of the
// standard PostScript families.
TEST(InstalledFonts, InstalledListWithCoreNames) {
  EXPECT_EQ(InstalledFontNameMap().at("DejaVuSans"), "DejaVu Sans");
  const TvxFontNameMap& aliases = CoreFamilyAliases();
  ASSERT_EQ(aliases.count("TimesNewRoman"), 1u);
  EXPECT_EQ(aliases.at("TimesNewRoman"), "Times");
  EXPECT_EQ(gfx::FontFamily(aliases.at("TimesNewRoman")).ResolvedName(), "Nimbus Roman");
  EXPECT_EQ(aliases.count("ArialUnicodeMS"), 0u);
}

}  // namespace
