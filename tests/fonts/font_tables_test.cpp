// The static font tables: spot values, every name found by its own lookup, and the generated
// data against the Debian files they were made from (Adobe's AFM files and glyph lists in
// pdfbox's jar, python's codecs, Ghostscript's MacExpert vector) and against the independent
// URW metrics. The source comparisons skip when the files are not installed.
#include "engine/fonts/font_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "engine/fonts/font_data.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

using namespace fontdata;

const char* const kJar = "/usr/share/java/pdfbox2.jar";
const char* const kUrw = "/usr/share/fonts/type1/urw-base35/";

// A file inside pdfbox's jar, or nothing when the jar or python3 is missing.
std::string FromJar(const std::string& entry) {
  if (!std::filesystem::exists(kJar)) return {};
  std::string out;
  vxtest::RunCommand("python3 -c \"import sys,zipfile; sys.stdout.buffer.write(zipfile.ZipFile('" +
                         std::string(kJar) + "').read('org/apache/pdfbox/resources/" + entry +
                         "'))\" 2>/dev/null",
                     &out);
  return out;
}

struct Afm {
  std::map<std::string, int> widths;  // name -> width
  std::map<int, std::string> codes;   // code -> name, encoded glyphs only
  int ascender = 0, descender = 0;
  bool hasAscender = false;
  int box[4] = {0, 0, 0, 0};
};

Afm ParseAfm(const std::string& text) {
  Afm afm;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "C") {
      int code = 0, width = 0;
      std::string name, tok;
      fields >> code;
      while (fields >> tok) {
        if (tok == "WX") fields >> width;
        if (tok == "N") fields >> name;
      }
      afm.widths[name] = width;
      if (code >= 0) afm.codes[code] = name;
    } else if (key == "Ascender") {
      fields >> afm.ascender;
      afm.hasAscender = true;
    } else if (key == "Descender") {
      fields >> afm.descender;
    } else if (key == "FontBBox") {
      fields >> afm.box[0] >> afm.box[1] >> afm.box[2] >> afm.box[3];
    }
  }
  return afm;
}

// name -> first Unicode value of a glyph list file.
std::map<std::string, uint32_t> ParseGlyphList(const std::string& text) {
  std::map<std::string, uint32_t> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t semi = line.find(';');
    out[line.substr(0, semi)] =
        static_cast<uint32_t>(std::stoul(line.substr(semi + 1), nullptr, 16));
  }
  return out;
}

TEST(FontTables, SpotValues) {
  auto timesBI = TvxBuiltInFont::CreateBuiltInFont("Times-BoldItalic");
  auto helvetica = TvxBuiltInFont::CreateBuiltInFont("Helvetica");
  ASSERT_TRUE(timesBI && helvetica);
  EXPECT_EQ(timesBI->GetGlyphWidth("Edotaccent"), 667.0);
  EXPECT_EQ(timesBI->GetGlyphWidth("dotaccent"), 333.0);
  EXPECT_EQ(helvetica->GetGlyphWidth("A"), 667.0);
  EXPECT_EQ(helvetica->GetGlyphWidth("nosuchglyph"), -1.0);
  EXPECT_EQ(helvetica->GetGlyphWidth(""), -1.0);
  EXPECT_EQ(TvxBuiltInFont::CreateBuiltInFont("helvetica"), nullptr);
  EXPECT_EQ(TvxBuiltInFont::CreateBuiltInFont("Arial"), nullptr);

  EXPECT_EQ(LookupGlyphUnicode("four", true), 0x2714u);
  EXPECT_EQ(LookupGlyphUnicode("l", true), 0x25CFu);
  EXPECT_EQ(LookupGlyphUnicode("four", false), 0x0034u);
  EXPECT_EQ(LookupGlyphUnicode("Euro", false), 0x20ACu);
  EXPECT_EQ(LookupGlyphUnicode("", false), 0u);
  EXPECT_EQ(LookupGlyphUnicode("", true), 0u);
  EXPECT_EQ(LookupGlyphUnicode("a1", true), 0x2701u);
  EXPECT_EQ(LookupGlyphUnicode("space", true), 0u);  // the ZapfDingbats list has no space
  EXPECT_EQ(LookupGlyphUnicode("nosuchglyph", false), 0u);

  EXPECT_EQ(UnicodeToSymbolCode(0x03B1), 0x61);
  EXPECT_EQ(UnicodeToSymbolCode(0x2126), 0x57);
  EXPECT_EQ(UnicodeToSymbolCode(0x03A9), 0x57);
  EXPECT_EQ(UnicodeToSymbolCode(0x0041), 0);
  EXPECT_EQ(UnicodeToSymbolCode(0xF8FE), 0xFE);
  EXPECT_EQ(kUnicodeToSymbol.size(), 195u);

  // Ascent, descent and box of every standard font.
  struct Row {
    const char* name;
    int ascent, descent, l, b, r, t;
    const char* encoding;
  };
  const Row rows[] = {
      {"Courier", 629, -157, -23, -250, 715, 805, "StandardEncoding"},
      {"Helvetica-BoldOblique", 718, -207, -174, -228, 1114, 962, "StandardEncoding"},
      {"Symbol", 1010, -293, -180, -293, 1090, 1010, "CustomEncoding"},
      {"Times-Italic", 683, -217, -169, -217, 1010, 883, "StandardEncoding"},
      {"ZapfDingbats", 820, -143, -1, -143, 981, 820, "CustomEncoding"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto f = TvxBuiltInFont::CreateBuiltInFont(r.name);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetAscent(), r.ascent);
    EXPECT_EQ(f->GetDescent(), r.descent);
    const TvxPDRect box = f->GetFontBox();
    EXPECT_EQ(box.GetLeft(), r.l);
    EXPECT_EQ(box.GetBottom(), r.b);
    EXPECT_EQ(box.GetRight(), r.r);
    EXPECT_EQ(box.GetTop(), r.t);
    EXPECT_EQ(f->GetEncodingName(), r.encoding);
  }

  // The standard-font map: size and a few pairs in their places.
  const auto& map = GetStdFontMap();
  EXPECT_EQ(map[0].name, "Arial");
  EXPECT_EQ(map[0].standardName, "Helvetica");
  EXPECT_EQ(map[10].name, "Helvetica-Compressed");
  EXPECT_EQ(map[28].name, "Symbol,Bold");
  EXPECT_EQ(map[48].name, "TimesNewRomanPSMT,Italic");
  EXPECT_EQ(map[48].standardName, "Times-Italic");
}

TEST(FontTables, EveryNameIsFoundByItsOwnLookup) {
  for (size_t i = 0; i < kBuiltInMetrics.size(); ++i) {
    const TvxBuiltInMetrics& m = kBuiltInMetrics[i];
    EXPECT_EQ(m.name, kStandard14Names[i]);
    EXPECT_EQ(Standard14Index(m.name), static_cast<int>(i));
    auto font = TvxBuiltInFont::CreateBuiltInFont(m.name);
    ASSERT_TRUE(font);
    EXPECT_EQ(m.widthCount, m.name == "Symbol" ? 190u : m.name == "ZapfDingbats" ? 202u : 315u);
    for (size_t k = 0; k < m.widthCount; ++k)
      ASSERT_EQ(font->GetGlyphWidth(m.glyphNames[k]), m.widths[k]) << m.glyphNames[k];
    // Every glyph the font's own encoding names has metrics.
    for (std::string_view name : font->GetEncoding())
      if (!name.empty()) {
        EXPECT_GE(font->GetGlyphWidth(name), 0.0) << m.name << " " << name;
      }
  }
  for (const TvxGlyphUnicode& g : kAdobeGlyphList)
    ASSERT_EQ(LookupGlyphUnicode(g.name, false), g.unicode) << g.name;
  for (const TvxGlyphUnicode& g : kZapfDingbatsGlyphList)
    ASSERT_EQ(LookupGlyphUnicode(g.name, true), g.unicode) << g.name;
  for (const TvxSymbolCode& s : kUnicodeToSymbol)
    ASSERT_EQ(UnicodeToSymbolCode(s.unicode), s.code) << s.unicode;
  for (const TvxStdFontMapEntry& e : GetStdFontMap())
    EXPECT_GE(Standard14Index(e.standardName), 0) << e.name;
  // Every name of the Latin encodings is in the glyph list.
  for (TvxEncodingId id :
       {TvxEncodingId::Standard, TvxEncodingId::WinAnsi, TvxEncodingId::MacRoman}) {
    for (std::string_view name : GetEncodingTable(id))
      if (!name.empty() && name != "UL") {
        EXPECT_NE(LookupGlyphUnicode(name, false), 0u) << name;
      }
  }
}

// Codes the generated encodings set apart from their sources.
TEST(FontTables, UnassignedAndReplacedCodes) {
  struct Row {
    TvxEncodingId id;
    int code;
    const char* name;  // "" for unassigned
  };
  const Row rows[] = {
      {TvxEncodingId::WinAnsi, 0x7F, "bullet"},
      {TvxEncodingId::WinAnsi, 0x80, "Euro"},
      {TvxEncodingId::WinAnsi, 0x81, "bullet"},
      {TvxEncodingId::WinAnsi, 0x8D, "bullet"},
      {TvxEncodingId::WinAnsi, 0x8F, "bullet"},
      {TvxEncodingId::WinAnsi, 0x90, "bullet"},
      {TvxEncodingId::WinAnsi, 0x9D, "bullet"},
      {TvxEncodingId::WinAnsi, 0xA0, "space"},
      {TvxEncodingId::WinAnsi, 0xAD, "hyphen"},
      {TvxEncodingId::MacRoman, 0x7F, "UL"},
      {TvxEncodingId::MacRoman, 0xBD, "Omega"},
      {TvxEncodingId::MacRoman, 0xCA, "space"},
      {TvxEncodingId::MacRoman, 0xDB, "currency"},
      {TvxEncodingId::MacRoman, 0xF0, "apple"},
      {TvxEncodingId::Symbol, 0xA0, ""},
      {TvxEncodingId::Symbol, 0xA1, "Upsilon1"},
      {TvxEncodingId::ZapfDingbats, 0x80, ""},
      {TvxEncodingId::ZapfDingbats, 0x8D, ""},
      {TvxEncodingId::ZapfDingbats, 0x7E, "a100"},
      {TvxEncodingId::ZapfDingbats, 0xA1, "a101"},
      {TvxEncodingId::Standard, 0x27, "quoteright"},
      {TvxEncodingId::Standard, 0x60, "quoteleft"},
      {TvxEncodingId::MacExpert, 0x21, "exclamsmall"},
      {TvxEncodingId::MacExpert, 0xFB, "Ringsmall"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(GetEncodingTable(r.id)[static_cast<size_t>(r.code)], r.name) << r.code;
  for (TvxEncodingId id :
       {TvxEncodingId::Standard, TvxEncodingId::WinAnsi, TvxEncodingId::MacRoman,
        TvxEncodingId::MacExpert, TvxEncodingId::Symbol, TvxEncodingId::ZapfDingbats})
    for (int code = 0; code < 0x20; ++code)
      EXPECT_TRUE(GetEncodingTable(id)[static_cast<size_t>(code)].empty());
}

TEST(FontTables, MetricsAndBuiltInEncodingsEqualTheAdobeAfms) {
  if (FromJar("afm/Courier.afm").empty()) GTEST_SKIP() << "pdfbox's jar not installed";
  for (std::string_view name : kStandard14Names) {
    SCOPED_TRACE(std::string(name));
    const Afm afm = ParseAfm(FromJar("afm/" + std::string(name) + ".afm"));
    auto font = TvxBuiltInFont::CreateBuiltInFont(name);
    const TvxBuiltInMetrics& m = kBuiltInMetrics[static_cast<size_t>(Standard14Index(name))];
    ASSERT_EQ(afm.widths.size(), m.widthCount);
    for (const auto& [glyph, width] : afm.widths)
      EXPECT_EQ(font->GetGlyphWidth(glyph), width) << glyph;
    EXPECT_EQ(font->GetAscent(), afm.hasAscender ? afm.ascender : afm.box[3]);
    EXPECT_EQ(font->GetDescent(), afm.hasAscender ? afm.descender : afm.box[1]);
    EXPECT_EQ(font->GetFontBox().GetRight(), afm.box[2]);
    // The encoding is the AFM's codes, less those the fonts' encodings leave unassigned.
    std::set<int> unassigned;
    if (name == "Symbol") unassigned = {0xA0};
    if (name == "ZapfDingbats")
      for (int c = 0x80; c <= 0x8D; ++c) unassigned.insert(c);
    for (int code = 0; code < 256; ++code) {
      const auto it = afm.codes.find(code);
      const std::string want = it == afm.codes.end() || unassigned.count(code) ? "" : it->second;
      EXPECT_EQ(font->GetEncoding()[static_cast<size_t>(code)], want) << code;
    }
  }
  // The Standard table is the Latin fonts' AFM encoding.
  EXPECT_EQ(&TvxBuiltInFont::CreateBuiltInFont("Times-Roman")->GetEncoding(),
            &GetEncodingTable(TvxEncodingId::Standard));
}

TEST(FontTables, MetricsAgreeWithUrwFonts) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Courier", "NimbusMonoPS-Regular"},
      {"Helvetica", "NimbusSans-Regular"},
      {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
      {"Symbol", "StandardSymbolsPS"},
      {"ZapfDingbats", "D050000L"}};
  if (!std::filesystem::exists(std::string(kUrw) + "D050000L.afm")) GTEST_SKIP() << "no URW fonts";
  for (const auto& [adobe, urw] : pairs) {
    SCOPED_TRACE(adobe);
    const Afm afm = ParseAfm(vxtest::ReadFile(std::string(kUrw) + urw + ".afm"));
    auto font = TvxBuiltInFont::CreateBuiltInFont(adobe);
    // URW's fonts are metric-compatible: the same codes, and the same widths but for a few
    // glyphs they drew anew (fraction, summation, lozenge, dcaron...) or lack (commaaccent).
    for (int code = 0x20; code < 256; ++code) {
      const std::string_view ours = font->GetEncoding()[static_cast<size_t>(code)];
      if (!ours.empty()) {
        EXPECT_EQ(afm.codes.at(code), ours) << code;
      }
    }
    int differ = 0;
    for (const auto& [glyph, width] : afm.widths)
      if (font->GetGlyphWidth(glyph) >= 0 && font->GetGlyphWidth(glyph) != width) ++differ;
    EXPECT_LE(differ, 12);
  }
}

TEST(FontTables, GlyphListsEqualAdobesLists) {
  const std::string agl = FromJar("glyphlist/glyphlist.txt");
  if (agl.empty()) GTEST_SKIP() << "pdfbox's jar not installed";
  const auto adobe = ParseGlyphList(agl);
  auto zapf = ParseGlyphList(FromJar("glyphlist/zapfdingbats.txt"));
  zapf.erase("space");
  ASSERT_EQ(adobe.size(), kAdobeGlyphList.size());
  ASSERT_EQ(zapf.size(), kZapfDingbatsGlyphList.size());
  for (const auto& [name, uv] : adobe) ASSERT_EQ(LookupGlyphUnicode(name, false), uv) << name;
  for (const auto& [name, uv] : zapf) ASSERT_EQ(LookupGlyphUnicode(name, true), uv) << name;
  EXPECT_EQ(LookupGlyphUnicode("dalethatafpatah", false), 0x05D3u);  // the first of two values
}

// The Symbol table is the Symbol AFM's codes keyed by their glyph-list values, and seven more.
TEST(FontTables, UnicodeToSymbolIsTheAfmThroughTheGlyphList) {
  const std::string text = FromJar("afm/Symbol.afm");
  if (text.empty()) GTEST_SKIP() << "pdfbox's jar not installed";
  const Afm afm = ParseAfm(text);
  const auto agl = ParseGlyphList(FromJar("glyphlist/glyphlist.txt"));
  std::map<uint32_t, int> expected;
  for (const auto& [code, name] : afm.codes)
    if (code != 0xA0) expected.emplace(agl.at(name), code);
  // Characters that look the same as a Symbol glyph whose glyph-list value is another one.
  const std::map<uint32_t, int> extras = {
      {0x00A0, 0x20},  // no-break space: space
      {0x00B7, 0xB7},  // middle dot: bullet
      {0x0394, 0x44},  // Greek Delta (the AFM's Delta is U+2206)
      {0x03A9, 0x57},  // Greek Omega (the AFM's Omega is U+2126)
      {0x03BC, 0x6D},  // Greek mu (the AFM's mu is U+00B5)
      {0x20AC, 0xA0},  // Euro, whose code the encoding leaves empty
      {0x2215, 0xA4},  // division slash: fraction
  };
  for (const auto& [uv, code] : extras) expected.emplace(uv, code);
  ASSERT_EQ(expected.size(), kUnicodeToSymbol.size());
  for (const auto& [uv, code] : expected)
    EXPECT_EQ(UnicodeToSymbolCode(static_cast<uint16_t>(uv)), code) << uv;
}

// WinAnsi and MacRoman name, code by code, the character python's codecs give for it.
TEST(FontTables, WinAnsiAndMacRomanNameTheCodecsCharacters) {
  std::string out;
  if (vxtest::RunCommand(
          "python3 -c \"import sys\nfor c in ('cp1252','mac_roman'):\n"
          " print(' '.join(str(ord(bytes([b]).decode(c,'replace'))) for b in range(256)))\"",
          &out) != 0)
    GTEST_SKIP() << "no python3";
  std::istringstream in(out);
  // Codes where the encoding names another character than the codec's, or one without a value.
  const std::map<int, uint32_t> winOverrides = {{0x7F, 0x2022}, {0x81, 0x2022}, {0x8D, 0x2022},
                                                {0x8F, 0x2022}, {0x90, 0x2022}, {0x9D, 0x2022},
                                                {0xA0, 0x0020}, {0xAD, 0x002D}};
  const std::map<int, uint32_t> macOverrides = {
      {0x7F, 0},       // "UL", no character
      {0xBD, 0x2126},  // Omega: the glyph list's Omega is the ohm sign
      {0xCA, 0x0020},
      {0xDB, 0x00A4},  // currency where the codec has the Euro
  };
  for (const auto* overrides : {&winOverrides, &macOverrides}) {
    const TvxEncodingTable& table = GetEncodingTable(
        overrides == &winOverrides ? TvxEncodingId::WinAnsi : TvxEncodingId::MacRoman);
    for (int code = 0; code < 256; ++code) {
      uint32_t uv = 0;
      in >> uv;
      if (code < 0x20) continue;
      if (const auto it = overrides->find(code); it != overrides->end()) uv = it->second;
      EXPECT_EQ(LookupGlyphUnicode(table[static_cast<size_t>(code)], false), uv) << code;
    }
  }
}

TEST(FontTables, MacExpertEqualsGhostscriptsVector) {
  std::string path;
  for (const char* v : {"10.00.0", "10.0.0", "10.02.1", "10.03.1", "10.04.0", "10.05.1"})
    if (std::filesystem::exists(std::string("/usr/share/ghostscript/") + v +
                                "/Resource/Init/gs_mex_e.ps"))
      path = std::string("/usr/share/ghostscript/") + v + "/Resource/Init/gs_mex_e.ps";
  if (path.empty()) GTEST_SKIP() << "no Ghostscript resources";
  std::string text = vxtest::ReadFile(path);
  text = text.substr(text.find("/MacExpertEncoding") + 18);
  std::vector<std::string> names;
  for (size_t at = 0; (at = text.find('/', at)) != std::string::npos && names.size() < 256;) {
    const size_t end = text.find_first_of(" \n\r\t", at);
    names.push_back(text.substr(at + 1, end - at - 1));
    at = end;
  }
  ASSERT_EQ(names.size(), 256u);
  for (size_t code = 0; code < 256; ++code)
    EXPECT_EQ(GetEncodingTable(TvxEncodingId::MacExpert)[code],
              names[code] == ".notdef" ? "" : names[code]);
}

}  // namespace
}  // namespace vx
