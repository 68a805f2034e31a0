// Code space ranges decide how many bytes of a shown string make one code of a code map, and
// the single codes of a code map give CIDs as its ranges do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/cmap.h"
#include "engine/fonts/cmap_parser.h"
#include "render/trace_fixture.h"

namespace vx {
namespace {

// One-byte codes 00..80, two-byte codes 8140..9FFC and E040..FCFC (as Shift-JIS), four-byte
// codes 81308130..FE39FE39 (as GB 18030).
const char kMixedSpaces[] =
    "4 begincodespacerange <00> <80> <8140> <9FFC> <E040> <FCFC> <81308130> <FE39FE39> "
    "endcodespacerange";

TEST(CMapCodeSpace, CodeLengthFollowsTheRanges) {
  const TvxPDCMapParser p = TvxPDCMapParser::FromText(kMixedSpaces);
  ASSERT_EQ(p.GetCodeSpaces().size(), 4u);
  EXPECT_EQ(p.GetCodeSpaces()[1].low, 0x8140u);
  EXPECT_EQ(p.GetCodeSpaces()[3].length, 4);
  EXPECT_TRUE(p.HasCodesOtherThanTwoBytes());
  const struct {
    std::string text;
    int length;
  } rows[] = {
      {"A", 1},
      {"\x81\x40 rest", 2},
      {"\xe0\x40", 2},
      {"\x81\x30\x81\x30", 4},
      {"\x81\x30\x81", 4},  // cut short: the range it begins
      {"\x81", 2},          // the shortest range it begins
      {"\xff", 1},          // held by none: the shortest range
      {"\x81\x20", 1},      // begins ranges it then leaves
  };
  for (const auto& r : rows) EXPECT_EQ(p.CodeLength(r.text), r.length) << r.text;

  // Without code space ranges every code is one byte; two-byte ranges alone are "two bytes".
  EXPECT_EQ(TvxPDCMapParser::FromText("").CodeLength("\x81\x40"), 1);
  const TvxPDCMapParser twoBytes =
      TvxPDCMapParser::FromText("1 begincodespacerange <0000> <FFFF> endcodespacerange");
  EXPECT_FALSE(twoBytes.HasCodesOtherThanTwoBytes());
  EXPECT_EQ(twoBytes.CodeLength("\x01\x02"), 2);
}

TEST(CMapCodeSpace, DamagedRangesAreSkipped) {
  const TvxPDCMapParser p = TvxPDCMapParser::FromText(
      "5 begincodespacerange <00> <0080> 0 255 <zz> <ff> <0102030405> <0102030405> <20> <20>");
  ASSERT_EQ(p.GetCodeSpaces().size(), 1u);
  EXPECT_EQ(p.GetCodeSpaces()[0].low, 0x20u);
  EXPECT_EQ(p.GetSkippedEntries(), 4);
}

// The embedded CMap of a real file: a one-byte space beside two-byte codes, all given by
// single codes.
const char kSpaceAndTwoByteCodes[] =
    "2 begincodespacerange <20> <20> <0000> <19FF> endcodespacerange "
    "3 begincidchar <20> 229 <00af> 175 <009b> 155 endcidchar "
    "1 begincidrange <0100> <01ff> 1000 endcidrange";

TEST(CMapCodeSpace, MixedLengthsAndSingleCodesMap) {
  auto cmap = TvxPDCMap::CreateFromText(kSpaceAndTwoByteCodes, "", "Custom");
  ASSERT_TRUE(cmap);
  const std::string text("\x00\xaf\x20\x00\x9b\x01\x05\x19", 8);
  std::vector<std::pair<int32_t, int>> got;
  for (size_t i = 0; i < text.size();) {
    int count = 0;
    got.emplace_back(cmap->MapCode(text, i, count, true), count);
    i += static_cast<size_t>(count);
  }
  // The last byte begins a two-byte code the string cuts short: it is read alone.
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int>>{
                     {175, 2}, {229, 1}, {155, 2}, {1005, 2}, {-1, 1}}));
}

// Shown through a composite font, a hex string is cut by the code space too, not in groups of
// four digits that would split the one-byte space.
TEST(CMapCodeSpace, HexAndLiteralStringsShowTheSameCodes) {
  vxtest::OnePage page;
  page.resources = "<< /Font << /F1 20 0 R >> >>";
  page.streams = {"BT /F1 10 Tf <00af20009b0105> Tj (\\000\\257 \\000\\233\\001\\005) Tj ET"};
  page.objects[20] =
      "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding 22 0 R "
      "/DescendantFonts [21 0 R] >>";
  page.objects[21] =
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>";
  page.objects[22] = vxtest::Stream("/Type /CMap", kSpaceAndTwoByteCodes);
  const vxtest::Traced t = vxtest::TraceWith(page.Build(), [](TvxRecordingDevice& d) {
    d.DrawPerCharacter = true;
    d.MapCIDCodes = true;
  });
  std::vector<std::string> codes;
  for (const std::string& line : t.Of("DrawChar"))
    codes.push_back(line.substr(0, line.find(" pos=")));
  const std::vector<std::string> once = {"DrawChar code=175", "DrawChar code=229",
                                         "DrawChar code=155", "DrawChar code=1005"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(codes, twice) << t.error;
}

}  // namespace
}  // namespace vx
