/*
 * Tests the PostScript tokenizer that splits CMap text and the CMap parser built on it. The
 * tokenizer tests check how text is split, how long tokens are cut and what ends an unfinished
 * token. The parser tests cover the bfchar, bfrange, cidchar and cidrange blocks and how MapCode
 * and MapRange resolve them, along with the system-info and writing-mode keys. Each parser is
 * built once, from text with FromText or from a file stream, and is then only queried; a lookup
 * that finds nothing gives -1. One test checks the indexed lookups against a plain last-match scan
 * of GetRanges and GetCodes over random data.
 */
#include "engine/fonts/cmap_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/fonts/ps_tokenizer.h"
#include "support/cpu_stopwatch.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// Reads every token through a memory stream until NextToken returns false.
std::vector<std::string> Tokens(const std::string& text) {
  TMemoryStream stream{text};
  TvxPSTokenizer tokenizer(&stream);
  std::vector<std::string> out;
  std::string t;
  while (tokenizer.NextToken(t)) out.push_back(t);
  // The string handed to the final, failing NextToken call must come back empty, so the end of the
  // data leaves no half-read token behind.
  EXPECT_TRUE(t.empty());
  return out;
}

TEST(PSTokenizer, SplitsTokens) {
  struct Row {
    std::string text;
    std::vector<std::string> tokens;
  };
  // Hex strings lose their inner whitespace, so "<0 0\n4 1>" becomes "<0041>". A comment runs to
  // the end of its line, and a literal string keeps escaped and nested parentheses. "[", "]" and
  // "}" stand alone, while "/" and "{" begin a token that carries on.
  const std::vector<Row> rows = {
      {"/Registry (Adobe) def", {"/Registry", "(Adobe)", "def"}},
      {"<0 0\n4 1><22>", {"<0041>", "<22>"}},
      // Double angle brackets gather up to the first ">".
      {"<< /A 1 >> x", {"<</A1>", ">", "x"}},
      {"% a comment <41>\r\n  12%more\nend", {"12", "end"}},
      {"(a\\)b)c (d(e)", {"(a\\)b)", "c", "(d(e)"}},
      {"[<01> 2]", {"[", "<01>", "2", "]"}},
      {"a/b{c}", {"a", "/b", "{c", "}"}},
      // A NUL followed by a byte is skipped, as in text widened to 16 bits.
      {std::string("x\0y z", 5), {"xy", "z"}},
      {"   \t\r\n", {}},
      // The end of the data ends a token that waits for its closing byte.
      {"(abc", {"(abc"}},
      {"<12 3", {"<123"}},
  };
  for (const Row& row : rows) EXPECT_EQ(Tokens(row.text), row.tokens) << row.text;
}

// A 300-byte name and a 3002-byte hex string are each cut to kMaxTokenLength bytes. The cut hex
// token keeps its "<" but not its ">". The two short tokens after them must still come out whole.
TEST(PSTokenizer, CutsLongTokensAndReadsAcrossBuffers) {
  const std::string name = "/" + std::string(299, 'n');
  const std::string hex = "<" + std::string(3000, 'a') + ">";
  const std::vector<std::string> tokens = Tokens(name + " " + hex + " (s) last");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0], name.substr(0, TvxPSTokenizer::kMaxTokenLength));
  EXPECT_EQ(tokens[1], hex.substr(0, TvxPSTokenizer::kMaxTokenLength));
  EXPECT_EQ(tokens[2], "(s)");
  EXPECT_EQ(tokens[3], "last");
}

// One parser case: a label for failure messages, the CMap text, and pairs of a code and its
// expected MapCode result, where -1 means no entry holds the code.
struct ParserRow {
  const char* name;
  std::string text;
  std::vector<std::pair<int32_t, int32_t>> mapCode;  // code, expected MapCode
};

TEST(CMapParser, Blocks) {
  // In bfrange rows a code maps to the destination plus its offset from the range's low end, so
  // <0000> <00FF> <0020> sends 0x10 to 0x20 + 0x10 = 0x30 and 0x100 to -1. In the nested rows the
  // last range written that holds the code decides: 17 lies in all three and maps to 500 + 17 - 15
  // = 502, while 60 lies only in the first and maps to 1000 + 60 = 1060. Code 3 maps to 8, its
  // later single code, ahead of the range's 103.
  const std::vector<ParserRow> rows = {
      {"hex forms in a code block",
       "3 beginbfchar <0 0 4 1> <0041> <42> <43> <00440000> <00660069> endbfchar",
       {{0x41, 0x41}, {0x42, 0x43}, {0x44, 0x66}}},
      {"a range",
       "1 beginbfrange <0000> <00FF> <0020> endbfrange",
       {{0x10, 0x30}, {0xFF, 0x11F}, {0x100, -1}}},
      {"later range wins",
       "beginbfrange <0000> <00FF> <0020> endbfrange beginbfrange <0000> <00FF> <0100> endbfrange",
       {{0x10, 0x110}}},
      {"a list of values",
       "beginbfrange <0010> <0012> [<0041> <0042> <0043>] endbfrange",
       {{0x10, 0x41}, {0x11, 0x42}, {0x12, 0x43}, {0x13, -1}}},
      {"decimal CIDs",
       "begincidrange <8140> <817e> 633 endcidrange begincidchar <20> 1 endcidchar",
       {{0x8141, 634}, {0x20, 1}, {0x817f, -1}}},
      {"nested ranges, last written wins",
       "begincidrange 0 100 1000 10 20 0 15 50 500 endcidrange",
       {{5, 1005}, {12, 2}, {17, 502}, {60, 1060}, {101, -1}, {-1, -1}}},
      {"single codes before ranges",
       "begincidrange 0 9 100 endcidrange begincidchar 3 7 3 8 endcidchar",
       {{3, 8}, {4, 104}}},
      // Entries whose numbers cannot be read are skipped; the others stay.
      {"signed and oversized decimals",
       "begincidchar +5 -7 6 2147483648 8 12x 9 2147483647 endcidchar",
       {{5, -7}, {6, -1}, {8, -1}, {9, 2147483647}}},
      {"glyph-name destination",
       "beginbfchar <01> /space <02> <0062> endbfchar",
       {{1, -1}, {2, 0x62}}},
      {"value past eight hex digits",
       "beginbfrange <01> <02> <000000041> <03> <03> <0043> endbfrange",
       {{1, -1}, {3, 0x43}}},
      {"bad list item keeps its place",
       "beginbfrange <10> <12> [<41> /x <43>] endbfrange",
       {{0x10, 0x41}, {0x11, -1}, {0x12, 0x43}}},
      {"endcmap ends the text",
       "beginbfchar <01> <41> endcmap beginbfchar <02> <42> endbfchar",
       {{1, 0x41}, {2, -1}}},
      {"data ending inside a list",
       "beginbfrange <10> <12> [<41> <42>",
       {{0x10, 0x41}, {0x11, 0x42}}},
      {"data ending inside a hex string", "beginbfchar <01> <41> <02", {{1, 0x41}, {2, -1}}},
      {"data ending inside a string", "beginbfchar <01> <41> (never closed", {{1, 0x41}}},
  };
  // Each row gets a fresh parser, so entries from one row never reach the next.
  for (const ParserRow& row : rows) {
    const TvxPDCMapParser p = TvxPDCMapParser::FromText(row.text);
    for (auto [code, expected] : row.mapCode)
      EXPECT_EQ(p.MapCode(code), expected) << row.name << ", code " << code;
  }
}

TEST(CMapParser, SystemInfoAndWritingMode) {
  // Registry, Ordering and Supplement are read from "/Key (value) def" pairs inside a "dict ...
  // begin ... end" form. The supplement comes back as its text "2", and "/WMode 1 def" sets the
  // writing mode to 1.
  const TvxPDCMapParser plain = TvxPDCMapParser::FromText(
      "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def "
      "/Supplement 2 def end def /WMode 1 def");
  EXPECT_EQ(plain.GetRegistry(), "Adobe");
  EXPECT_EQ(plain.GetOrdering(), "Japan1");
  EXPECT_EQ(plain.GetSupplement(), "2");
  EXPECT_EQ(plain.GetWMode(), 1);

  // Written as a dictionary in double angle brackets, the keys are not seen.
  const TvxPDCMapParser dict = TvxPDCMapParser::FromText(
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def");
  EXPECT_EQ(dict.GetRegistry(), "");
  EXPECT_EQ(dict.GetOrdering(), "");
  // With no /WMode key the writing mode stays 0.
  EXPECT_EQ(dict.GetWMode(), 0);
}

TEST(CMapParser, UnfinishedDataEndsQuickly) {
  // Large unterminated constructs must end at the end of the data, not loop.
  const std::string big(1 << 20, '1');
  const vxtest::CpuStopwatch cpu;
  // Each text is a 1 MiB run of digits after an opened list, hex string, literal string or range
  // block; the last text is a key with nothing after it. At most one range may come out of any of
  // them, and the whole loop gets ten seconds of CPU time.
  for (const std::string& text :
       {"beginbfrange <00> <ff> [" + big, "beginbfchar <" + big, "begincidchar (" + big,
        "beginbfrange " + big, std::string("/Registry")}) {
    const TvxPDCMapParser p = TvxPDCMapParser::FromText(text);
    EXPECT_LE(p.GetRanges().size(), 1u);
  }
  EXPECT_LT(cpu.Seconds(), 10.0);
}

// The indexes against the plain reading of the lists: the last range in file order that
// holds a code, and the last single code equal to it.
TEST(CMapParser, IndexedLookupsEqualLastMatchScan) {
  // A fixed seed gives the same 20 rounds of random ranges and single codes on every run.
  std::mt19937 rng(26);
  for (int round = 0; round < 20; ++round) {
    std::string text = "begincidrange\n";
    std::uniform_int_distribution<int> at(0, 400), len(0, 60), val(0, 5000);
    for (int i = 0; i < 80; ++i) {
      // Lows run from 0 to 400 and lengths from 0 to 60, so ranges overlap often and no range
      // reaches past 460.
      const int low = at(rng);
      const int high = i % 17 == 0 ? low - 3 : low + len(rng);  // a few empty ranges too
      text +=
          std::to_string(low) + " " + std::to_string(high) + " " + std::to_string(val(rng)) + "\n";
    }
    text += "endcidrange begincidchar\n";
    for (int i = 0; i < 40; ++i)
      text += std::to_string(at(rng)) + " " + std::to_string(val(rng)) + "\n";
    text += "endcidchar";
    const TvxPDCMapParser p = TvxPDCMapParser::FromText(text);
    // Ranges with high below low are kept in the list, so all 80 are counted; the scan below never
    // matches them.
    ASSERT_EQ(p.GetRanges().size(), 80u);
    // Codes from -2 to 469 lie below, inside and past every range. The scan first takes the last
    // range holding the code, giving code + value - low, and checks MapRange against that. The
    // last equal single code then overrides it, which is what MapCode must give.
    for (int32_t code = -2; code < 470; ++code) {
      int32_t scan = -1;
      for (const TvxCIDRange& r : p.GetRanges())
        if (r.low <= code && code <= r.high) scan = code + r.value - r.low;
      ASSERT_EQ(p.MapRange(code), scan) << "round " << round << " code " << code;
      for (const TvxCIDCode& c : p.GetCodes())
        if (c.code == code) scan = c.value;
      ASSERT_EQ(p.MapCode(code), scan) << "round " << round << " code " << code;
    }
  }
}

// Skips when the poppler-data CMap files are not installed. The awk command counts the three-field
// lines between begincidrange and endcidrange, and the parser must find that many ranges with no
// entry skipped.
TEST(CMapParser, ReadsAnAdobeCMap) {
  const std::string path = "/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "poppler-data is not installed";
  std::string count;
  ASSERT_EQ(vxtest::RunCommand("awk '/begincidrange/{f=1;next} /endcidrange/{f=0} f&&NF==3' '" +
                                   path + "' | wc -l",
                               &count),
            0);
  // Here the parser reads from a file stream instead of FromText.
  TFileStream file(path, TFileStream::Mode::Read);
  const TvxPDCMapParser p(&file);
  EXPECT_EQ(p.GetRanges().size(), std::stoul(count));
  EXPECT_EQ(p.GetSkippedEntries(), 0);
  EXPECT_EQ(p.GetRegistry(), "Adobe");
  EXPECT_EQ(p.GetOrdering(), "Japan1");
  EXPECT_EQ(p.GetWMode(), 0);
  EXPECT_EQ(p.MapRange(0x8140), 633);  // <8140> <817e> 633
  EXPECT_EQ(p.MapRange(0x817e), 633 + 0x3e);
  // 0x41 falls in <20> <7d> 231, so it maps to 231 + 0x41 - 0x20 = 264.
  EXPECT_EQ(p.MapRange(0x41), 231 + 0x41 - 0x20);  // <20> <7d> 231
}

}  // namespace
}  // namespace vx
