/*
 * Tests TvxFontProcessor, which loads a font program and draws one glyph per call through a
 * callback that receives a points list, the advances and fill flags. Record copies each callback
 * into a Glyph, and WalkPoints splits the points list into coordinate pairs by segment code.
 * Oracle reads reference advances, first points and control boxes from a fixture table. The tests
 * check agreement with that table, segment kinds and fill flags, error codes that leave the pen
 * unmoved, kerning, pen placement, damaged programs, and reading the program from a stream.
 */
#include "engine/fonts/font_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/memory_stream.h"
#include "support/temp_dir.h"

namespace {

using vx::Bytes;
using vx::TvxFontProcessor;
using vx::TvxGlyphMode;
using vx::TvxPointsList;

// A TrueType font, and one face both as CFF-based OpenType and as Type 1, so the tests below cover
// each outline format.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const std::string kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

std::string Fixture(const std::string& name) {
  return std::string(RASTRIX_TEST_DATA_DIR) + "/fonts/" + name;
}

// What the callback received, once per call.
struct Glyph {
  // calls counts callbacks, so a failed draw can be shown to have called nothing; the other fields
  // keep only the last call's values.
  int calls = 0;
  TvxPointsList points;
  bool evenOdd = false;
  bool reverseFill = false;
  double advanceX = 0;
  double advanceY = 0;
};

// Matches the callback type DrawGlyph takes; data is the Glyph passed as the user pointer.
void Record(void* data, const TvxPointsList& points, bool evenOdd, double advanceX, double advanceY,
            bool reverseFill) {
  auto& g = *static_cast<Glyph*>(data);
  ++g.calls;
  g.points = points;
  g.evenOdd = evenOdd;
  g.advanceX = advanceX;
  g.advanceY = advanceY;
  g.reverseFill = reverseFill;
}

// Draws one glyph with fresh pens at (penX, 0); returns the error, the glyph in `out`.
uint8_t Draw(TvxFontProcessor& p, std::u16string text, TvxGlyphMode mode, Glyph& out, int size = 50,
             bool kerning = true, double penX = 0) {
  double y = 0;
  // y starts at 0 on every call and penX is a copy, so no caller-held pen ever moves.
  return p.DrawGlyph(text, size, penX, y, kerning, &out, Record, mode);
}

std::unique_ptr<TvxFontProcessor> Processor(const Bytes& program) {
  // error starts at 255, so a constructor that never set it would fail the check.
  uint8_t error = 255;
  auto p = std::make_unique<TvxFontProcessor>(program, error);
  EXPECT_EQ(error, 0);
  return p;
}

// Every coordinate pair of a points list, with the code counts.
struct Walk {
  std::vector<std::pair<double, double>> xy;
  // How many times each segment code appears.
  std::map<int, int> codes;
  // Turns false at the first unknown code or at a segment cut short.
  bool wellFormed = true;
};

// The list is a flat run of doubles, each segment code followed by its coordinate pairs: codes 1
// and 2 carry one pair, 3 carries two and 4 carries three. For example, [1, 10, -5, 3, 12, -6, 14,
// -4] is code 1 with (10, -5), then code 3 with two pairs, eight values in all.
Walk WalkPoints(const TvxPointsList& list) {
  Walk w;
  size_t i = 0;
  while (i < list.size()) {
    const int code = static_cast<int>(list[i]);
    const int pairs = code == 1 || code == 2 ? 1 : code == 3 ? 2 : code == 4 ? 3 : 0;
    // Any other code, or too few values left for its pairs, stops the walk before reading past the
    // end.
    if (pairs == 0 || i + 1 + 2 * pairs > list.size()) {
      w.wellFormed = false;
      break;
    }
    ++w.codes[code];
    for (int k = 0; k < pairs; ++k) w.xy.emplace_back(list[i + 1 + 2 * k], list[i + 2 + 2 * k]);
    i += 1 + 2 * pairs;
  }
  return w;
}

// One line of processor_oracle.tsv: the font file and the glyph, either a single letter or a label
// such as "kern-A-V" whose advance column holds a kerning value. The rest of the line gives the
// glyph index, pixel size, advance, first move-to point and control box.
struct OracleRow {
  std::string file, glyph;
  int index = 0, size = 0;
  double advance = 0, firstX = 0, firstY = 0, left = 0, top = 0, right = 0, bottom = 0;
};

// Reads whitespace-separated fields, skipping empty lines and lines that start with '#'. A missing
// file gives no rows, which the ASSERT_GE in OutlinesAgreeWithFontTools catches.
std::vector<OracleRow> Oracle() {
  std::vector<OracleRow> rows;
  std::ifstream in(Fixture("processor_oracle.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    OracleRow r;
    f >> r.file >> r.glyph >> r.index >> r.size >> r.advance >> r.firstX >> r.firstY >> r.left >>
        r.top >> r.right >> r.bottom;
    rows.push_back(r);
  }
  return rows;
}

std::string SystemFont(const std::string& file) {
  // Any name other than DejaVuSans.ttf is taken as the Nimbus OpenType font.
  return file == "DejaVuSans.ttf" ? kDejaVu : kNimbusOtf;
}

// The letter's outline against fontTools' reading of the same font: advance, first move-to
// and control box within a pixel (hinting moves points by less), by code, index and name.
TEST(FontProcessor, OutlinesAgreeWithFontTools) {
  const auto rows = Oracle();
  ASSERT_GE(rows.size(), 5u);
  for (const auto& r : rows) {
    // Rows whose glyph is not a single letter, such as the kerning row, are skipped.
    if (r.glyph.size() != 1) continue;
    SCOPED_TRACE(r.file + " " + r.glyph);
    auto p = Processor(vxtest::ReadFileBytes(SystemFont(r.file)));
    // The same glyph is asked for by its letter as a code, by the index column and by the letter
    // as a glyph name, and all three must give identical points. Kerning is off for the second and
    // third draws, so the glyph remembered from the first draw cannot shift them.
    const std::u16string code(1, static_cast<char16_t>(r.glyph[0]));
    const std::u16string index(1, static_cast<char16_t>(r.index));
    const std::u16string name(r.glyph.begin(), r.glyph.end());
    Glyph byCode, byIndex, byName;
    ASSERT_EQ(Draw(*p, code, TvxGlyphMode::ByCode, byCode, r.size), 0);
    ASSERT_EQ(Draw(*p, index, TvxGlyphMode::ByIndex, byIndex, r.size, false), 0);
    ASSERT_EQ(Draw(*p, name, TvxGlyphMode::ByName, byName, r.size, false), 0);
    EXPECT_EQ(byIndex.points, byCode.points);
    EXPECT_EQ(byName.points, byCode.points);

    EXPECT_NEAR(byCode.advanceX, r.advance, 1.0);
    EXPECT_EQ(byCode.advanceY, 0);
    ASSERT_GE(byCode.points.size(), 3u);
    EXPECT_EQ(byCode.points[0], vx::pcMoveTo);
    EXPECT_NEAR(byCode.points[1], r.firstX, 1.0);
    EXPECT_NEAR(byCode.points[2], r.firstY, 1.0);
    const Walk w = WalkPoints(byCode.points);
    ASSERT_TRUE(w.wellFormed);
    // Starting from extremes lets the first pair set all four bounds.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (auto [x, y] : w.xy) {
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
    EXPECT_NEAR(left, r.left, 1.0);
    EXPECT_NEAR(top, r.top, 1.0);
    EXPECT_NEAR(right, r.right, 1.0);
    EXPECT_NEAR(bottom, r.bottom, 1.0);
    EXPECT_LT(top, 0) << "points above the baseline have negative y";
  }
}

// TrueType outlines are quadratic and fill by the nonzero rule as drawn; CFF and Type 1
// outlines are cubic and run the other way round, which the reverse-fill flag reports.
TEST(FontProcessor, SegmentKindsAndFillFlags) {
  struct Case {
    std::string path;
    std::u16string text;
    TvxGlyphMode mode;
    bool conics, cubics, reverseFill;
  };
  const Case cases[] = {
      {kDejaVu, u"O", TvxGlyphMode::ByCode, true, false, false},
      {kNimbusOtf, u"O", TvxGlyphMode::ByCode, false, true, true},
      {kNimbusType1, u"O", TvxGlyphMode::ByName, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto p = Processor(vxtest::ReadFileBytes(c.path));
    Glyph g;
    ASSERT_EQ(Draw(*p, c.text, c.mode, g), 0);
    const Walk w = WalkPoints(g.points);
    ASSERT_TRUE(w.wellFormed);
    // An "O" has an outer and an inner contour, each opened by one move-to.
    EXPECT_EQ(w.codes.at(vx::pcMoveTo), 2) << "two contours";
    EXPECT_EQ(w.codes.count(vx::pcConicTo) > 0, c.conics);
    EXPECT_EQ(w.codes.count(vx::pcCubicTo) > 0, c.cubics);
    EXPECT_EQ(g.reverseFill, c.reverseFill);
    // None of the three formats uses the even-odd rule.
    EXPECT_FALSE(g.evenOdd);
  }
}

// Failures return their code, call nothing and leave the pen where it was.
TEST(FontProcessor, ErrorCodes) {
  const Bytes dejavu = vxtest::ReadFileBytes(kDejaVu);
  // 4000 bytes of one repeated value, which is not a font program.
  const Bytes garbage(4000, 0xA5);
  struct Case {
    const char* what;
    Bytes program;
    uint32_t charMap;
    std::u16string text;
    TvxGlyphMode mode;
    int size;
    uint8_t error;
  };
  // The sizes 0, -50 and 1 << 26 all give 0x17. For the last, 1 << 26 pixels in 26.6 fixed point
  // is (1 << 26) * 64 = 1 << 32, past 32 bits.
  const Case cases[] = {
      {"absent code", dejavu, vx::kCharMapAny, u"\x0378", TvxGlyphMode::ByCode, 50, 25},
      {"unknown name", dejavu, vx::kCharMapAny, u"no.such.glyph", TvxGlyphMode::ByName, 50, 25},
      {"index past the font", dejavu, vx::kCharMapAny, u"\xFFF0", TvxGlyphMode::ByIndex, 50,
       0x06 /* FT_Err_Invalid_Argument */},
      {"Apple Roman wanted, only Unicode held", vxtest::ReadFileBytes(Fixture("unicode_only.ttf")),
       vx::kCharMapAppleRoman, u"A", TvxGlyphMode::ByCode, 50, 25},
      {"bitmap font", vxtest::ReadFileBytes(Fixture("bitmap.bdf")), vx::kCharMapAny, u"A",
       TvxGlyphMode::ByCode, 50, 26},
      {"garbage by code", garbage, vx::kCharMapAny, u"A", TvxGlyphMode::ByCode, 50, 25},
      {"garbage by name", garbage, vx::kCharMapAny, u"A", TvxGlyphMode::ByName, 50, 25},
      {"garbage by index", garbage, vx::kCharMapAny, u"\x0001", TvxGlyphMode::ByIndex, 50,
       0x23 /* FT_Err_Invalid_Face_Handle */},
      {"empty program", Bytes{}, vx::kCharMapAny, u"A", TvxGlyphMode::ByCode, 50, 25},
      {"empty text", dejavu, vx::kCharMapAny, u"", TvxGlyphMode::ByCode, 50, 25},
      {"size zero", dejavu, vx::kCharMapAny, u"A", TvxGlyphMode::ByCode, 0, 0x17},
      {"negative size", dejavu, vx::kCharMapAny, u"A", TvxGlyphMode::ByCode, -50, 0x17},
      {"size whose 26.6 value overflows 32 bits", dejavu, vx::kCharMapAny, u"A",
       TvxGlyphMode::ByCode, 1 << 26, 0x17 /* FT_Err_Invalid_Pixel_Size */},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = Processor(c.program);
    // Only the Apple Roman row selects a specific character map; every other row accepts any.
    p->SetCharMapEncoding(c.charMap);
    Glyph g;
    // The pen starts at (7.5, -2) and must still be there after the failure.
    double x = 7.5, y = -2;
    EXPECT_EQ(p->DrawGlyph(c.text, c.size, x, y, true, &g, Record, c.mode), c.error);
    EXPECT_EQ(g.calls, 0);
    EXPECT_EQ(x, 7.5);
    EXPECT_EQ(y, -2);
  }
}

// Glyph 0 is drawn when asked for by index, and the largest allowed size still works.
TEST(FontProcessor, GlyphZeroAndLargestSize) {
  auto p = Processor(vxtest::ReadFileBytes(kDejaVu));
  Glyph notdef, huge;
  EXPECT_EQ(Draw(*p, std::u16string(1, u'\0'), TvxGlyphMode::ByIndex, notdef), 0);
  EXPECT_EQ(notdef.calls, 1);
  EXPECT_FALSE(notdef.points.empty());
  EXPECT_EQ(Draw(*p, u"A", TvxGlyphMode::ByCode, huge, vx::kFontProcessorMaxSize), 0);
  // The largest size's advance must scale linearly, 1401 * kFontProcessorMaxSize / 2048, to within
  // a pixel.
  EXPECT_NEAR(huge.advanceX, 1401.0 * vx::kFontProcessorMaxSize / 2048, 1.0);
}

// A variation-selector map ahead of the map that holds the code does not end the search.
TEST(FontProcessor, SkipsVariationSelectorMap) {
  auto p = Processor(vxtest::ReadFileBytes(Fixture("format14.ttf")));
  Glyph a, b;
  EXPECT_EQ(Draw(*p, u"A", TvxGlyphMode::ByCode, a), 0);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(Draw(*p, u"B", TvxGlyphMode::ByCode, b), 0);
  // With Apple Roman selected, "B" fails with 25 while "A" is still found, so only A is held in
  // that map.
  p->SetCharMapEncoding(vx::kCharMapAppleRoman);
  Glyph onlyMac;
  EXPECT_EQ(Draw(*p, u"B", TvxGlyphMode::ByCode, onlyMac), 25);
  EXPECT_EQ(Draw(*p, u"A", TvxGlyphMode::ByCode, onlyMac), 0);
}

// Kerning shifts every x of the second glyph by the pair's value at the size, rounded to
// whole pixels; the previous glyph is remembered whether or not kerning was asked for.
TEST(FontProcessor, KerningBetweenConsecutiveGlyphs) {
  double pairKerning = 0;
  for (const auto& r : Oracle())
    if (r.glyph == "kern-A-V") pairKerning = r.advance;
  ASSERT_NE(pairKerning, 0);
  const Bytes dejavu = vxtest::ReadFileBytes(kDejaVu);

  Glyph alone;
  // V drawn by a fresh processor has no previous glyph, so it is the unkerned reference.
  ASSERT_EQ(Draw(*Processor(dejavu), u"V", TvxGlyphMode::ByCode, alone), 0);

  struct Case {
    bool kernFirst, kernSecond;
    double shift;
  };
  // Asking for kerning on V shifts it by round(pairKerning) whether or not it was asked for on A,
  // since A is remembered either way; with kerning off on V the shift is 0. For example, a pair
  // value of -2.6 moves every x by -3.
  const Case cases[] = {{true, true, std::round(pairKerning)},
                        {false, true, std::round(pairKerning)},
                        {true, false, 0}};
  for (const auto& c : cases) {
    // A fresh processor per case, so no glyph from an earlier case is remembered.
    auto p = Processor(dejavu);
    Glyph a, v;
    ASSERT_EQ(Draw(*p, u"A", TvxGlyphMode::ByCode, a, 50, c.kernFirst), 0);
    ASSERT_EQ(Draw(*p, u"V", TvxGlyphMode::ByCode, v, 50, c.kernSecond), 0);
    const Walk wa = WalkPoints(alone.points), wv = WalkPoints(v.points);
    ASSERT_EQ(wa.xy.size(), wv.xy.size());
    for (size_t i = 0; i < wa.xy.size(); ++i) {
      EXPECT_DOUBLE_EQ(wv.xy[i].first, wa.xy[i].first + c.shift);
      EXPECT_DOUBLE_EQ(wv.xy[i].second, wa.xy[i].second);
    }
  }
}

// The pen moves every point and advances by the glyph's advance; a repeated glyph gives exactly
// what the first call gave.
TEST(FontProcessor, PenPlacementAndRepeats) {
  auto p = Processor(vxtest::ReadFileBytes(kDejaVu));
  Glyph first, again, moved, bigger;
  ASSERT_EQ(Draw(*p, u"O", TvxGlyphMode::ByCode, first, 50, false), 0);
  // A second draw of the same glyph with kerning off gives exactly the same points.
  ASSERT_EQ(Draw(*p, u"O", TvxGlyphMode::ByCode, again, 50, false), 0);
  EXPECT_EQ(again.points, first.points);

  double x = 100.25, y = 40;
  ASSERT_EQ(p->DrawGlyph(u"O", 50, x, y, false, &moved, Record, TvxGlyphMode::ByCode), 0);
  // x advances by exactly the glyph's advance, and y stays at 40.
  EXPECT_EQ(x, 100.25 + first.advanceX);
  EXPECT_EQ(y, 40);
  const Walk w0 = WalkPoints(first.points), w1 = WalkPoints(moved.points);
  ASSERT_EQ(w0.xy.size(), w1.xy.size());
  for (size_t i = 0; i < w0.xy.size(); ++i) {
    EXPECT_DOUBLE_EQ(w1.xy[i].first, w0.xy[i].first + 100.25);
    EXPECT_DOUBLE_EQ(w1.xy[i].second, w0.xy[i].second + 40);
  }

  ASSERT_EQ(Draw(*p, u"O", TvxGlyphMode::ByCode, bigger, 100, false), 0);
  // Doubling the size doubles the advance, to within a pixel.
  EXPECT_NEAR(bigger.advanceX, 2 * first.advanceX, 1.0);
  Glyph back;
  ASSERT_EQ(Draw(*p, u"O", TvxGlyphMode::ByCode, back, 50, false), 0);
  EXPECT_EQ(back.points, first.points) << "switching sizes back gives the same outline";
}

// Cut and bit-flipped programs of each kind: every request returns a code, never a crash (the
// tests run under the address and undefined-behaviour sanitizers).
TEST(FontProcessor, DamagedProgramsNeverCrash) {
  for (const std::string& path : {kDejaVu, kNimbusOtf, kNimbusType1}) {
    const Bytes whole = vxtest::ReadFileBytes(path);
    ASSERT_GT(whole.size(), 1000u) << path;
    std::vector<Bytes> damaged;
    // The cuts keep the first 12 bytes, the first 300 bytes, a third of the file, and all but the
    // last 7 bytes.
    for (size_t cut : {size_t{12}, size_t{300}, whole.size() / 3, whole.size() - 7})
      damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    for (uint32_t seed : {1u, 2u, 3u}) {
      Bytes flipped = whole;
      // Each seed XORs every (509 + 13 * seed)th byte from byte 97 * seed onward with 0x5A + seed;
      // for seed 1 that is bytes 97, 619, 1141 and so on, XORed with 0x5B.
      for (size_t i = seed * 97; i < flipped.size(); i += 509 + seed * 13)
        flipped[i] ^= static_cast<uint8_t>(0x5A + seed);
      damaged.push_back(std::move(flipped));
    }
    for (const Bytes& program : damaged) {
      auto p = Processor(program);
      // Codes '0' to 'z' in steps of 7, each by code and by index, at 50 or 900 pixels by the
      // code's parity. Success must come with exactly one call and a well-formed list, and failure
      // with no call.
      for (char16_t c = u'0'; c <= u'z'; c += 7) {
        for (TvxGlyphMode mode : {TvxGlyphMode::ByCode, TvxGlyphMode::ByIndex}) {
          Glyph g;
          const uint8_t error = Draw(*p, std::u16string(1, c), mode, g, c % 2 ? 50 : 900);
          EXPECT_EQ(error == 0, g.calls == 1);
          if (error == 0) {
            EXPECT_TRUE(WalkPoints(g.points).wellFormed);
          }
        }
        Glyph byName;
        // The by-name result goes unchecked; the draw only has to return.
        Draw(*p, u"A", TvxGlyphMode::ByName, byName);
      }
    }
  }
}

// The program is read from the start of the stream wherever the stream stands.
TEST(FontProcessor, ReadsProgramFromStreamStart) {
  auto stream = vx::TvxMemoryStream::FromBytes(vxtest::ReadFileBytes(kDejaVu));
  // The stream is moved to byte 1000 first, so the load only succeeds with error 0 if the
  // constructor reads from byte 0.
  stream->Seek(1000, 0);
  uint8_t error = 255;
  TvxFontProcessor p(*stream, error);
  EXPECT_EQ(error, 0);
  Glyph g;
  EXPECT_EQ(Draw(p, u"A", TvxGlyphMode::ByCode, g), 0);
}

}  // namespace
