#include "engine/fonts/cid_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/fonts/cmap_files.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "model/pdf_builder.h"
#include "support/cpu_stopwatch.h"
#include "support/pdf_text.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A one-page document whose object 4 is a Type0 font with `type0` entries and object 5 its
// descendant with `descendant` entries; `extra` objects are numbered from 6 on.
struct FontDoc {
  std::unique_ptr<TvxPDDocument> doc = std::make_unique<TvxPDDocument>();
  std::unique_ptr<TvxPDCIDFont> font;

  FontDoc(const std::string& type0, const std::string& descendant,
          const std::vector<std::string>& extra = {}, const std::string& cmapFolder = "") {
    vxtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    b.Obj(4, "<< /Type /Font /Subtype /Type0 /BaseFont /Test /DescendantFonts [5 0 R] " + type0 +
                 " >>");
    b.Obj(5, "<< /Type /Font /BaseFont /Test " + descendant + " >>");
    for (size_t i = 0; i < extra.size(); ++i) b.Obj(static_cast<int>(6 + i), extra[i]);
    const int size = static_cast<int>(6 + extra.size());
    const std::string file = b.Finish(b.Table(size, "/Root 1 0 R"));
    if (!cmapFolder.empty()) doc->SetCMapPath(cmapFolder);
    doc->Load(std::make_shared<TMemoryStream>(file));
    auto* dict = AsDictionary(doc->GetBaseDoc()->GetObject(4));
    font = std::make_unique<TvxPDCIDFont>(doc.get(), nullptr, dict, "F1", "Test");
  }
};

const std::string kAdobeIdentity =
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

struct Decoded {
  bool ok;
  TvxDecodedChar c;
};
Decoded Decode(TvxPDCIDFont& font, std::string_view text, size_t index = 0) {
  Decoded d;
  d.ok = font.DecodeChar(text, index, d.c);
  return d;
}

TEST(CIDFont, WidthArrays) {
  struct Row {
    std::string w;
    std::vector<TvxPDCIDFont::WidthEntry> entries;
    std::vector<std::pair<int, double>> widths;  // CID, width
  };
  const std::vector<Row> rows = {
      {"/W [1 [500 600] 10 20 700]",
       {{1, 1, 0.5}, {2, 2, 0.6}, {10, 20, 0.7}},
       {{15, 0.7}, {3, 1.0}, {2, 0.6}, {20, 0.7}, {21, 1.0}}},
      {"/W [5 [500 /x 600]]", {{5, 5, 0.5}, {6, 6, 0.6}}, {{6, 0.6}, {7, 1.0}}},
      // The first entry holding a CID wins; an unfinished triple or a stray item is skipped.
      {"/W [1 10 300 5 5 900 /x 30 40]", {{1, 10, 0.3}, {5, 5, 0.9}}, {{5, 0.3}, {30, 1.0}}},
      {"/DW 250 /W [-1 3 100 70000 [1] 2 [300]]", {{2, 2, 0.3}}, {{2, 0.3}, {0, 0.25}}},
      {"/W 12", {}, {{12, 1.0}}},
  };
  for (const Row& row : rows) {
    FontDoc d("/Encoding /Identity-H", "/Subtype /CIDFontType2 " + kAdobeIdentity + " " + row.w);
    const auto& entries = d.font->GetWidthEntries();
    ASSERT_EQ(entries.size(), row.entries.size()) << row.w;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].first, row.entries[i].first) << row.w;
      EXPECT_EQ(entries[i].last, row.entries[i].last) << row.w;
      EXPECT_DOUBLE_EQ(entries[i].width, row.entries[i].width) << row.w;
    }
    for (auto [cid, width] : row.widths) {
      EXPECT_DOUBLE_EQ(d.font->GetWidth(cid), width) << row.w << " CID " << cid;
      const std::string bytes = {static_cast<char>(cid >> 8), static_cast<char>(cid)};
      EXPECT_DOUBLE_EQ(Decode(*d.font, bytes).c.width, width) << row.w << " CID " << cid;
    }
  }
}

TEST(CIDFont, IdentityCodes) {
  FontDoc d("/Encoding /Identity-H", "/Subtype /CIDFontType0 " + kAdobeIdentity);
  EXPECT_TRUE(d.font->IsCIDFont());
  EXPECT_FALSE(d.font->IsVertical());
  EXPECT_EQ(d.font->GetFontKind(), fkCIDType0);
  EXPECT_EQ(d.font->GetEncodingName(), "Identity-H");
  // Two bytes of the string make one code, whether written literally or in hex.
  Decoded c = Decode(*d.font, "\x01\x02\x03");
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.c.code, 0x0102u);
  EXPECT_EQ(c.c.byteCount, 2);
  EXPECT_DOUBLE_EQ(c.c.width, 1.0);
  EXPECT_DOUBLE_EQ(c.c.verticalWidth, 0.0);
  c = Decode(*d.font, "\x01\x02\x03", 2);
  EXPECT_EQ(c.c.code, 0x03u);
  TvxDecodedChar whole;
  EXPECT_TRUE(d.font->DecodeCode(0x0102, whole));  // the hex string <0102>
  EXPECT_EQ(whole.code, 0x0102u);
}

// A CIDFontType0 descendant keeps a CID kind whichever entry holds its CFF program, so that its
// glyphs are drawn by CID rather than by name as a simple Type 1 font's.
TEST(CIDFont, CFFDescendantStaysCIDKeyed) {
  const struct {
    const char* entry;
    const char* subtype;
    TvxFontKind kind;
  } rows[] = {{"FontFile", "", fkCIDType0},
              {"FontFile3", "/Subtype /Type1C", fkCIDType0C},
              {"FontFile3", "/Subtype /CIDFontType0C", fkCIDType0C},
              {"FontFile2", "", fkCIDType2}};
  for (const auto& row : rows) {
    FontDoc d("/Encoding /Identity-H",
              "/Subtype /CIDFontType0 /FontDescriptor 6 0 R " + kAdobeIdentity,
              {"<< /Type /FontDescriptor /FontName /Test /Flags 4 /" + std::string(row.entry) +
                   " 7 0 R >>",
               StreamObj(row.subtype, "cff")});
    EXPECT_EQ(d.font->GetFontKind(), row.kind) << row.entry << " " << row.subtype;
    EXPECT_TRUE(d.font->IsCIDFont());
  }
}

// A code map reads literal strings one byte at a time; a hex string's four-digit groups reach
// it whole.
TEST(CIDFont, EmbeddedCodeMap) {
  const std::string cmap =
      vxtest::Stream("/Type /CMap", "begincidrange <20> <7e> 1 <8140> <817e> 633 endcidrange");
  FontDoc d("/Encoding 6 0 R", "/Subtype /CIDFontType0 " + kAdobeIdentity, {cmap});
  EXPECT_EQ(d.font->GetEncodingName(), "Custom");
  EXPECT_FALSE(d.font->IsVertical());
  Decoded c = Decode(*d.font, "A\x81\x41");
  EXPECT_EQ(c.c.code, 34u);
  EXPECT_EQ(c.c.byteCount, 1);
  EXPECT_EQ(Decode(*d.font, "A\x81\x41", 1).c.code, 0xFFFFu);  // no range holds 0x81
  TvxDecodedChar whole;
  EXPECT_TRUE(d.font->DecodeCode(0x8141, whole));
  EXPECT_EQ(whole.code, 634u);
  EXPECT_EQ(whole.byteCount, 1);
  EXPECT_DOUBLE_EQ(whole.width, 1.0);
}

TEST(CIDFont, CIDToGIDMapIsReadForTrueTypeOnly) {
  const std::string map = vxtest::Stream("", std::string("\0\0\0\5\0\7\1", 7));
  FontDoc trueType("/Encoding /Identity-H",
                   "/Subtype /CIDFontType2 /CIDToGIDMap 6 0 R " + kAdobeIdentity, {map});
  EXPECT_TRUE(trueType.font->HasCIDToGID());
  EXPECT_EQ(trueType.font->GetCIDToGID(), (std::vector<uint16_t>{0, 5, 7}));  // odd byte dropped
  // Embedded, the map gives the glyph the device draws; past its end (and for a code no range
  // holds) the missing glyph, 0.
  FontDoc embedded("/Encoding /Identity-H",
                   "/Subtype /CIDFontType2 /CIDToGIDMap 6 0 R /FontDescriptor 7 0 R " +
                       kAdobeIdentity + " /W [1 [600]]",
                   {map, "<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontFile2 8 0 R >>",
                    vxtest::Stream("", "not really a TrueType program")});
  ASSERT_TRUE(embedded.font->GetFontProgram());
  EXPECT_EQ(embedded.font->GetFontKind(), fkCIDType2);
  for (auto [bytes, glyph] :
       std::vector<std::pair<std::string, uint32_t>>{{std::string("\0\1", 2), 5},
                                                     {std::string("\0\2", 2), 7},
                                                     {std::string("\0\3", 2), 0},
                                                     {"\xff\xff", 0}}) {
    const Decoded c = Decode(*embedded.font, bytes);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.c.code, glyph) << static_cast<int>(bytes[1]);
  }
  EXPECT_DOUBLE_EQ(Decode(*embedded.font, std::string("\0\1", 2)).c.width, 0.6);

  FontDoc cff("/Encoding /Identity-H",
              "/Subtype /CIDFontType0 /CIDToGIDMap 6 0 R " + kAdobeIdentity, {map});
  EXPECT_FALSE(cff.font->HasCIDToGID());
  FontDoc identity("/Encoding /Identity-H",
                   "/Subtype /CIDFontType2 /CIDToGIDMap /Identity " + kAdobeIdentity);
  EXPECT_FALSE(identity.font->HasCIDToGID());
  // A map longer than every 16-bit CID is read up to the last CID only.
  FontDoc huge("/Encoding /Identity-H",
               "/Subtype /CIDFontType2 /CIDToGIDMap 6 0 R " + kAdobeIdentity,
               {vxtest::Stream("", std::string(300000, '\1'))});
  EXPECT_EQ(huge.font->GetCIDToGID().size(), TvxPDCIDFont::kMaxCIDToGIDEntries);
}

// Vertical metrics come from /W2 and /DW2 (default [880 -1000]); without a /W2 entry the
// vertical origin lies half the horizontal width across.
TEST(CIDFont, VerticalWriting) {
  struct Row {
    std::string encoding, descendant;
    std::vector<std::string> extra;
    double advance, originX, originY;  // of CID 0x41
  };
  const std::string wmode1 = vxtest::Stream("/Type /CMap /CMapName /Test-V",
                                            "/WMode 1 def 1 begincidrange <00> <ff> 0 endcidrange");
  const std::vector<Row> rows = {
      {"/Identity-V", "", {}, 1.0, 0.5, 0.88},
      {"/Identity-V", "/DW 880", {}, 1.0, 0.44, 0.88},
      {"/Identity-V", "/W [65 65 500]", {}, 1.0, 0.25, 0.88},
      {"/Identity-V", "/DW2 [900 -1200]", {}, 1.2, 0.5, 0.9},
      {"/Identity-V", "/DW2 [900]", {}, 1.0, 0.5, 0.88},  // a damaged /DW2 keeps the default
      {"/Identity-V", "/W2 [65 [-800 300 700]]", {}, 0.8, 0.3, 0.7},
      {"/Identity-V", "/W2 [60 70 -900 250 600]", {}, 0.9, 0.25, 0.6},
      {"/Identity-V", "/W2 [60 [-900 250 600 -700 100 500]]", {}, 1.0, 0.5, 0.88},
      {"/Identity-V", "/W [65 [400]] /W2 [64 [-500 1 2 -600 /x 3]]", {}, 1.0, 0.2, 0.88},
      {"6 0 R", "", {wmode1}, 1.0, 0.5, 0.88},  // a CMap whose text sets /WMode 1
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.encoding + " " + row.descendant);
    FontDoc d("/Encoding " + row.encoding,
              "/Subtype /CIDFontType0 " + kAdobeIdentity + " " + row.descendant, row.extra);
    EXPECT_TRUE(d.font->IsVertical());
    EXPECT_DOUBLE_EQ(d.font->GetWidth(0x41), 0.0);
    const std::string text = row.encoding == "/Identity-V" ? std::string("\0A", 2) : "A";
    const Decoded c = Decode(*d.font, text);
    EXPECT_EQ(c.c.code, 0x41u);
    EXPECT_DOUBLE_EQ(c.c.width, 0.0);
    EXPECT_DOUBLE_EQ(c.c.verticalWidth, row.advance);
    EXPECT_DOUBLE_EQ(c.c.verticalOriginX, row.originX);
    EXPECT_DOUBLE_EQ(c.c.verticalOriginY, row.originY);
  }
  // Horizontal fonts keep their widths from /W alone.
  FontDoc horizontal("/Encoding /Identity-H", "/Subtype /CIDFontType0 " + kAdobeIdentity +
                                                  " /DW2 [900 -1200] /W2 [65 65 -800 1 2]");
  EXPECT_DOUBLE_EQ(horizontal.font->GetWidth(0x41), 1.0);
}

TEST(CIDFont, UnusableFontsDecodeNothing) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"/Encoding /Identity-H", "/Subtype /CIDFontType1 " + kAdobeIdentity},
      {"/Encoding /Identity-H", "/Subtype /CIDFontType2"},
      {"/Encoding /Identity-H",
       "/Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>"},
      {"/Encoding /No-Such-CMap", "/Subtype /CIDFontType2 " + kAdobeIdentity},
      {"/Encoding 12", "/Subtype /CIDFontType2 " + kAdobeIdentity},
  };
  for (const auto& [type0, descendant] : rows) {
    FontDoc d(type0, descendant);
    EXPECT_EQ(d.font->GetCMap(), nullptr) << descendant;
    const Decoded c = Decode(*d.font, "\x00\x41");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.c.code, 0u);
    EXPECT_EQ(c.c.byteCount, 1);
    EXPECT_DOUBLE_EQ(c.c.width, 0.0);
    EXPECT_DOUBLE_EQ(d.font->GetWidth(0x41), 0.0);
  }
}

TEST(CIDFont, CMapNamesCannotLeaveTheFolder) {
  vxtest::TempDir dir;
  const std::string folder = dir.File("a/b") + "/";
  std::filesystem::create_directories(folder);
  vxtest::WriteFile(dir.File("something"), std::string("1 begincidrange <00> <ff> 0 endcidrange"));
  ASSERT_TRUE(std::filesystem::exists(folder + "../../something"));
  const vxtest::CpuStopwatch cpu;
  for (const char* name : {"/..#2F..#2Fsomething", "/#2Fdev#2Fzero", "/..", "/"}) {
    FontDoc d(std::string("/Encoding ") + name, "/Subtype /CIDFontType2 " + kAdobeIdentity, {},
              folder);
    EXPECT_EQ(d.font->GetCMap(), nullptr) << name;
  }
  EXPECT_LT(cpu.Seconds(), 10.0);
}

// Damaged dictionaries, arrays, maps and CMaps never crash, hang or raise: bytes of a full
// font (W, CIDToGIDMap, embedded CMap, /ToUnicode, descriptor) are overwritten at random and
// the font decodes random strings.
TEST(CIDFont, RandomDamage) {
  const std::vector<std::string> objects = {
      vxtest::Stream("/Type /CMap",
                     "/WMode 0 def begincidrange <0000> <00ff> 0 <8140> <817e> 633 "
                     "endcidrange begincidchar <20> 3 endcidchar"),
      "<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontFile2 9 0 R /Ascent 800 >>",
      vxtest::Stream("", std::string("\0\0\0\5\0\7\0\1", 8)),
      vxtest::Stream("",
                     "1 beginbfrange <0000> <00ff> <0041> endbfrange 1 beginbfchar <01> <0062> "
                     "endbfchar"),
  };
  std::mt19937 rng(26);
  int usable = 0;
  const std::string damageable =
      "0123456789<>[]()/ -#\n\x80"
      "abcdefW";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> damaged = objects;
    // The entries that make the font usable stay; everything else may break.
    // Every third font has no descriptor, so no program: it maps to Unicode instead.
    std::string entries = std::string(round % 3 ? "/FontDescriptor 7 0 R " : "") +
                          "/CIDToGIDMap 8 0 R /DW 500 /W [1 [600 700] 10 20 300 40 [1 2 3]]";
    for (std::string* text : {&entries, &damaged[0], &damaged[1], &damaged[2], &damaged[3]}) {
      const int hits = std::uniform_int_distribution<int>(0, 4)(rng);
      for (int h = 0; h < hits && !text->empty(); ++h)
        (*text)[std::uniform_int_distribution<size_t>(0, text->size() - 1)(rng)] =
            damageable[std::uniform_int_distribution<size_t>(0, damageable.size() - 1)(rng)];
    }
    const std::string type0 =
        "/Encoding " + std::string(round % 2 ? "6 0 R" : "/Identity-H") + " /ToUnicode 9 0 R";
    const std::string descendant = "/Subtype /CIDFontType2 " + kAdobeIdentity + " " + entries;
    {
      FontDoc d(type0, descendant, damaged);
      std::string codes(16, '\0');
      for (char& c : codes) c = static_cast<char>(rng());
      TvxDecodedChar out;
      for (size_t i = 0; i < codes.size();) {
        d.font->DecodeChar(codes, i, out);
        ASSERT_GE(out.byteCount, 1);
        i += static_cast<size_t>(out.byteCount);
      }
      d.font->DecodeCode(static_cast<uint16_t>(rng()), out);
      d.font->GetWidth(static_cast<int32_t>(rng()));
      if (d.font->GetCMap()) ++usable;
    }
  }
  // Most rounds reach decoding (an embedded CMap broken beyond use gives no font).
  EXPECT_GT(usable, 150);
}

// A font drawn with an installed font gives Unicode values: the collection's Unicode map from
// the CMaps beside the program, with widths still looked up by CID.
TEST(CIDFont, InstalledFontGetsUnicodeThroughTheCollection) {
  if (!std::filesystem::exists(ProgramCMapFolder() + "Adobe-Japan1-UCS2"))
    GTEST_SKIP() << "no CMaps beside the test program (poppler-data missing at build time)";
  // "Adobe" written as UTF-16 in a hex string.
  const std::string japan1 =
      "/CIDSystemInfo << /Registry <FEFF00410064006F00620065> /Ordering (Japan1) /Supplement 6 "
      ">>";
  FontDoc identity("/Encoding /Identity-H",
                   "/Subtype /CIDFontType0 " + japan1 + " /W [633 [1000]]");
  Decoded c = Decode(*identity.font, "\x02\x79");  // CID 633, the ideographic space
  EXPECT_EQ(c.c.code, 0x3000u);
  EXPECT_DOUBLE_EQ(c.c.width, 1.0);

  // /ToUnicode maps the string's code once (not the collection's Unicode value again); codes
  // it lacks keep the collection's value.
  FontDoc toUnicode("/Encoding /Identity-H /ToUnicode 6 0 R", "/Subtype /CIDFontType0 " + japan1,
                    {vxtest::Stream("", "1 beginbfchar <0279> <0041> endbfchar")});
  EXPECT_EQ(Decode(*toUnicode.font, "\x02\x79").c.code, static_cast<uint32_t>('A'));
  EXPECT_EQ(Decode(*toUnicode.font, "\x02\x7a").c.code, 0x3001u);  // CID 634

  FontDoc rksj("/Encoding /90ms-RKSJ-H",
               "/Subtype /CIDFontType0 " + japan1 + " /DW 1000 /W [264 [500]]");
  c = Decode(*rksj.font, "A");  // CID 264
  EXPECT_EQ(c.c.code, static_cast<uint32_t>('A'));
  EXPECT_EQ(c.c.byteCount, 1);
  EXPECT_DOUBLE_EQ(c.c.width, 0.5);
}

}  // namespace
}  // namespace vx
