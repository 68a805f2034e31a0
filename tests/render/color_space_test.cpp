/*
 * Tests the colour-space factory and its conversions in 16.16 fixed point, where kOne stands for
 * 1.0. Spaces are built from PDF object text held by PdfObjects and are made by object number
 * through Make, or through CreateColorSpace with a name and a lookup that resolves resource names.
 * Expected values come from tables of rows, from oracle files read by ReadRows, and from
 * DeviceCMYK's static ComputeRGB. Tests that convert the same colours twice use the second pass to
 * read back results a space memoized in the first.
 */
#include "engine/render/color_space.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "render/pdf_objects.h"

namespace {

using vx::TvxCMYK;
using vx::TvxColorComponents;
using vx::TvxColorSpaceKind;
using vx::TvxColorSpaceRef;
using vx::TvxPDColorSpace;
using vx::TvxRGB;
using vxtest::PdfObjects;
using vxtest::Stream;

// 1.0 in 16.16 fixed point, as the first helper check confirms.
constexpr int32_t kOne = 0x10000;

// Components past the given values stay zero, so Color({0.5}) yields a one-component colour.
TvxColorComponents Color(std::initializer_list<double> values) {
  TvxColorComponents c{};
  size_t i = 0;
  for (double v : values) c[i++] = vx::DoubleToFixed(v);
  return c;
}

// Made without a name or lookup, so a bare resource name other than a device space gives null.
TvxColorSpaceRef Make(PdfObjects& objects, int num = 1) {
  return TvxPDColorSpace::CreateColorSpace(objects.Get(num));
}

TEST(FixedPointTest, Helpers) {
  EXPECT_EQ(vx::DoubleToFixed(1.0), kOne);
  // The value scales to -0.99999, which truncates toward zero to 0 where flooring would give -1.
  EXPECT_EQ(vx::DoubleToFixed(-0.99999 / 65536), 0);  // toward zero
  // 0.6784 * 65536 = 44459.62, which truncates rather than rounds to 44459; the same number is
  // cyan's green in the rows below.
  EXPECT_EQ(vx::DoubleToFixed(0.6784), 44459);
  // Out-of-range values saturate at the int32 limits rather than wrapping, and NaN maps to 0.
  EXPECT_EQ(vx::DoubleToFixed(1e12), INT32_MAX);
  EXPECT_EQ(vx::DoubleToFixed(-1e12), INT32_MIN);
  EXPECT_EQ(vx::DoubleToFixed(std::nan("")), 0);
  // ClampFixed keeps fixed values inside 0 to kOne; ClampUnit does the same for doubles, with NaN
  // going to 0.
  EXPECT_EQ(vx::ClampFixed(-5), 0);
  EXPECT_EQ(vx::ClampFixed(kOne + 1), kOne);
  EXPECT_EQ(vx::ClampUnit(std::nan("")), 0.0);
  EXPECT_EQ(vx::ClampUnit(1.5), 1.0);
  EXPECT_EQ(vx::FixedToDouble(kOne / 4), 0.25);
}

// Conversions as the documented rows give them.
TEST(ColorSpaceTest, ConversionRows) {
  // The Indexed lookup holds two RGB entries, red then green, for hival 1.
  PdfObjects objects({{1, "/DeviceCMYK"},
                      {2, "/DeviceRGB"},
                      {3, "/DeviceGray"},
                      {4, "[/Indexed /DeviceRGB 1 <FF000000FF00>]"},
                      {5, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"}});
  const TvxColorSpaceRef cmyk = Make(objects, 1), rgb = Make(objects, 2), gray = Make(objects, 3);
  const TvxColorSpaceRef indexed = Make(objects, 4), calRGB = Make(objects, 5);
  ASSERT_TRUE(cmyk && rgb && gray && indexed && calRGB);

  struct RGBRow {
    const char* what;
    const TvxPDColorSpace* space;
    TvxColorComponents in;
    TvxRGB out;
  };
  // Raw fixed inputs outside 0 to kOne show the clamp, and Indexed inputs are rounded and then
  // clamped to 0 through hival before the lookup, so 0.6 selects entry 1 and 7 selects hival 1.
  const RGBRow rgbRows[] = {
      {"cyan", cmyk.get(), Color({1, 0, 0, 0}), {0, 44459, 61426}},
      {"black", cmyk.get(), Color({0, 0, 0, 1}), {8998, 7969, 8224}},
      {"CMYK white", cmyk.get(), Color({0, 0, 0, 0}), {kOne, kOne, kOne}},
      {"RGB clamps", rgb.get(), {-5, kOne + 7, 1234}, {0, kOne, 1234}},
      {"gray", gray.get(), Color({0.5}), {kOne / 2, kOne / 2, kOne / 2}},
      {"indexed 0 is red", indexed.get(), Color({0}), {kOne, 0, 0}},
      {"indexed 1 is green", indexed.get(), Color({1}), {0, kOne, 0}},
      {"indexed 0.6 rounds to 1", indexed.get(), Color({0.6}), {0, kOne, 0}},
      {"indexed above hival takes hival", indexed.get(), Color({7}), {0, kOne, 0}},
      {"indexed below 0 takes 0", indexed.get(), Color({-3}), {kOne, 0, 0}},
  };
  for (const RGBRow& row : rgbRows) {
    // Prefilled with -1 so a conversion that leaves out a channel fails the comparison.
    TvxRGB out{-1, -1, -1};
    row.space->GetRGB(row.in, out);
    EXPECT_EQ(out, row.out) << row.what;
  }

  struct GrayRow {
    const char* what;
    const TvxPDColorSpace* space;
    TvxColorComponents in;
    int32_t out;
  };
  // For all-ones CMYK the weighting used in the CMYK weights row gives 65536 - 65536 - 65536 =
  // -65536, and the result must be clamped to 0.
  const GrayRow grayRows[] = {
      {"RGB white is one after the clamp", rgb.get(), Color({1, 1, 1}), kOne},
      // 0.3 * 1000 + 0.59 * 2000 + 0.11 * 3000 + 0.5 = 1810.5, to even: 1810.
      {"RGB weights", rgb.get(), {1000, 2000, 3000}, 1810},
      // 0.299 * 1000 + 0.587 * 2000 + 0.114 * 3000 + 0.5 = 1815.5, to even: 1816.
      {"calibrated RGB weights", calRGB.get(), {1000, 2000, 3000}, 1816},
      {"CMYK all ones is zero, not negative", cmyk.get(), Color({1, 1, 1, 1}), 0},
      // 65536 - 1000 - 0.3 * 2000 - 0.59 * 3000 - 0.11 * 4000 + 0.5 = 61726.5: 61726.
      {"CMYK weights", cmyk.get(), {2000, 3000, 4000, 1000}, 61726},
      {"gray clamps", gray.get(), {kOne * 2}, kOne},
      {"indexed through the base", indexed.get(), Color({1}), 38667},  // 0.59 * 65536 + 0.5
  };
  for (const GrayRow& row : grayRows) {
    int32_t out = -1;
    row.space->GetGray(row.in, out);
    EXPECT_EQ(out, row.out) << row.what;
  }

  struct CMYKRow {
    const char* what;
    const TvxPDColorSpace* space;
    TvxColorComponents in;
    TvxCMYK out;
  };
  // RGB (0.25, 0.5, 0.75) inverts to CMY (0.75, 0.5, 0.25); the smallest, 0.25, moves to black and
  // is taken off each, leaving (0.5, 0.25, 0, 0.25). Gray 0.25 likewise becomes black 0.75 alone.
  const CMYKRow cmykRows[] = {
      {"gray to black only", gray.get(), Color({0.25}), {0, 0, 0, 3 * kOne / 4}},
      {"RGB undercolour to black",
       rgb.get(),
       Color({0.25, 0.5, 0.75}),
       {kOne / 2, kOne / 4, 0, kOne / 4}},
      {"CMYK clamps", cmyk.get(), {-1, kOne + 1, 5, 6}, {0, kOne, 5, 6}},
      {"indexed red", indexed.get(), Color({0}), {0, kOne, kOne, 0}},
  };
  for (const CMYKRow& row : cmykRows) {
    TvxCMYK out{-1, -1, -1, -1};
    row.space->GetCMYK(row.in, out);
    EXPECT_EQ(out, row.out) << row.what;
  }
}

// Reads rows of integers from a file the oracle script wrote.
std::vector<std::vector<int64_t>> ReadRows(const std::string& name) {
  // The directory is fixed at build time by RASTRIX_TEST_DATA_DIR, and a missing file gives no
  // rows, which the size assertions catch. Each line becomes one row and a blank line an empty
  // row; reading a line stops at its first token that is not an integer.
  std::ifstream file(std::string(RASTRIX_TEST_DATA_DIR) + "/render/" + name);
  std::vector<std::vector<int64_t>> rows;
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::vector<int64_t> row;
    for (int64_t v; fields >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// tests/data/render/make_color_oracles.py evaluates the sixteen-corner table on its own; the
// engine must agree to the last bit, through the memo and without it.
TEST(ColorSpaceTest, CMYKInterpolationMatchesOracle) {
  // More than 300 rows are required, so a truncated or absent oracle file fails here.
  const auto rows = ReadRows("cmyk_rgb.txt");
  ASSERT_GT(rows.size(), 300u);
  const TvxColorSpaceRef cmyk = vx::DeviceCMYKSpace();
  // The first pass fills the space's memo, and the second must answer the same from it.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 7u);
      TvxColorComponents in{};
      for (int i = 0; i < 4; ++i) in[i] = static_cast<int32_t>(row[i]);
      const TvxRGB expected{static_cast<int32_t>(row[4]), static_cast<int32_t>(row[5]),
                            static_cast<int32_t>(row[6])};
      TvxRGB out{}, direct{};
      cmyk->GetRGB(in, out);
      // The static ComputeRGB converts without the shared space, giving the result with no memo
      // involved.
      vx::TvxPDDeviceCMYKColorSpace::ComputeRGB(in, direct);
      EXPECT_EQ(out, expected) << row[0] << " " << row[1] << " " << row[2] << " " << row[3];
      EXPECT_EQ(direct, expected);
    }
  }
}

TEST(ColorSpaceTest, LabMatchesOracle) {
  PdfObjects objects({{1, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]"}});
  const TvxColorSpaceRef lab = Make(objects);
  ASSERT_NE(lab, nullptr);
  const auto rows = ReadRows("lab_rgb.txt");
  ASSERT_GT(rows.size(), 100u);
  for (int pass = 0; pass < 2; ++pass) {  // the second through the memo
    for (const auto& row : rows) {
      TvxColorComponents in{};
      // The first three fields are the L, a and b components in fixed point, and the last three
      // are the expected RGB.
      for (int i = 0; i < 3; ++i) in[i] = static_cast<int32_t>(row[i]);
      TvxRGB out{};
      lab->GetRGB(in, out);
      EXPECT_EQ(out, (TvxRGB{static_cast<int32_t>(row[3]), static_cast<int32_t>(row[4]),
                             static_cast<int32_t>(row[5])}))
          << row[0] << " " << row[1] << " " << row[2];
    }
  }
}

// The memo caches answer as the conversion does, also once colours start evicting each other.
TEST(ColorSpaceTest, MemoizedTintsAnswerAsComputed) {
  // Both spaces share a Type 2 function with exponent 2 from C0 zero to C1 (1, 0.5, 0.25, 0.125),
  // so tint t maps to t squared times C1 in CMYK.
  PdfObjects objects(
      {{1,
        "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        "/C1 [1 0.5 0.25 0.125] /N 2 >>]"},
       {2,
        "[/DeviceN [/A /B] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        "/C1 [1 0.5 0.25 0.125] /N 2 >>]"}});
  const TvxColorSpaceRef separation = Make(objects, 1), deviceN = Make(objects, 2);
  ASSERT_TRUE(separation && deviceN);
  uint32_t seed = 7;
  std::vector<int32_t> tints;
  // A linear congruential sequence from seed 7. Shifting right by 15 leaves 17 bits, so tints run
  // from 0 to 131071, nearly twice kOne, and the 20000 of them give the memo many colours to hold.
  for (int i = 0; i < 20000; ++i) tints.push_back((seed = seed * 1664525u + 1013904223u) >> 15);
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t tint : tints) {
      // Tints above 1 are clipped to the function's Domain [0 1]; a tint of 98304, which is 1.5,
      // expects the CMYK of t = 1.
      const double t = vx::FixedToDouble(tint) > 1 ? 1 : vx::FixedToDouble(tint);
      const double p = t * t;
      TvxColorComponents cmyk{};
      cmyk[0] = vx::DoubleToFixed(p);
      cmyk[1] = vx::DoubleToFixed(p * 0.5);
      cmyk[2] = vx::DoubleToFixed(p * 0.25);
      cmyk[3] = vx::DoubleToFixed(p * 0.125);
      TvxRGB expected, rgb;
      // The expected RGB is DeviceCMYK's direct conversion of the expected function output, so any
      // disagreement in the memo shows.
      vx::TvxPDDeviceCMYKColorSpace::ComputeRGB(cmyk, expected);
      TvxColorComponents in{};
      in[0] = tint;
      separation->GetRGB(in, rgb);
      ASSERT_EQ(rgb, expected) << tint;
      in[1] = tint;  // DeviceN reads only its first component through this function
      deviceN->GetRGB(in, rgb);
      ASSERT_EQ(rgb, expected) << tint;
      TvxCMYK out;
      // Separation's CMYK must equal the function's output converted to fixed.
      separation->GetCMYK(in, out);
      ASSERT_EQ(out, (TvxCMYK{cmyk[0], cmyk[1], cmyk[2], cmyk[3]}));
    }
  }
}

// What each constructor makes of its array.
TEST(ColorSpaceTest, Constructors) {
  // A Type 4 function with an empty program; as case 14 shows, the space is still made, but
  // without a tint transform.
  const std::string cannotEvaluate =
      Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ }");
  // Maps tint t linearly to a single output t, which feeds the alternate's first component.
  const std::string toCyan = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  PdfObjects objects({
      {1, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]"},
      {2, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [0 100 0 100] >>]"},
      {3, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [10 20 -30 -20] >>]"},
      {4, "[/ICCBased 40 0 R]"},
      {5, "[/ICCBased 41 0 R]"},
      {6, "[/ICCBased 42 0 R]"},
      {7, "[/ICCBased 43 0 R]"},
      {8, "[/DeviceN [/Cyan /Magenta] /DeviceCMYK]"},
      {9, "[/Pattern]"},
      {10, "[/Pattern /DeviceRGB]"},
      {11, "[/CalRGB]"},
      {12, "[/Indexed /DeviceRGB 2 (abc)]"},
      {13, "[/Indexed /DeviceRGB 256 <00>]"},
      {14, "[/Separation /Cyan /DeviceCMYK 44 0 R]"},
      {15, "[/Separation /Cyan /DeviceCMYK 45 0 R]"},
      {16, "[/DeviceN [/A /B /C] /DeviceCMYK 45 0 R]"},
      {17, "[/CalGray << /Gamma 2.2 /WhitePoint [1 2] >>]"},
      {18, "[/Indexed /DeviceGray 3 46 0 R]"},
      {19, "[/DeviceN [/A 5] /DeviceCMYK 45 0 R]"},
      {20, "[/Indexed /DeviceRGB 1 <FF00zz00FF00>]"},
      {21, "[/Separation /X /DeviceGray 47 0 R]"},
      {40, Stream("/N 3", "profile")},
      {41, Stream("/N 2", "profile")},
      {42, Stream("", "profile")},
      {43, Stream("/N 5 /Alternate /DeviceCMYK /Range [0.5 1 -1 -0.5 0 1 0 1 0.25 0.75]", "p")},
      {44, cannotEvaluate},
      {45, toCyan},
      {46, Stream("", "\x10\x20")},
      // 0.5 + 0^-1 * (0.5 - 0.5): infinity times zero, not a number.
      {47, "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N -1 >>"},
  });

  struct Expect {
    int num;
    const char* what;
    TvxColorSpaceKind kind;
    int components;
    TvxColorComponents defaultColor;  // after starting from all 7s
    TvxColorComponents sample;        // converted to RGB below
    TvxRGB rgb;
  };
  // Starting every colour from 7s shows which components GetDefaultColor writes: any it does not
  // write keep 7.
  TvxColorComponents sevens;
  sevens.fill(7);
  auto with = [&](std::initializer_list<int32_t> head) {
    TvxColorComponents c = sevens;
    size_t i = 0;
    for (int32_t v : head) c[i++] = v;
    return c;
  };
  // Black and cyan are taken from the shared DeviceCMYK space, so cases that end in that alternate
  // compare against its own results.
  TvxRGB cmykBlack, cmykCyan;
  vx::DeviceCMYKSpace()->GetRGB(Color({0, 0, 0, 1}), cmykBlack);
  vx::DeviceCMYKSpace()->GetRGB(Color({1, 0, 0, 0}), cmykCyan);
  // In case 3 the default 0 is clamped into each range: a into [10, 20] gives 10 and b into [-30,
  // -20] gives -20. Case 7 clamps zero into its five ICC ranges the same way, giving 0.5, -0.5, 0,
  // 0 and 0.25.
  const Expect cases[] = {
      {1,
       "Lab default range",
       TvxColorSpaceKind::Lab,
       3,
       with({0, 0, 0}),
       Color({100, 0, 0}),
       {kOne, kOne, kOne}},
      {2,
       "Lab range above zero",
       TvxColorSpaceKind::Lab,
       3,
       with({0, 0, 0}),
       Color({0, 0, 0}),
       {0, 0, 0}},
      {3,
       "Lab range off zero",
       TvxColorSpaceKind::Lab,
       3,
       with({0, 10 * kOne, -20 * kOne}),
       Color({0, 0, 0}),
       {0, 0, 0}},
      {4,
       "ICCBased N 3 without alternate is RGB",
       TvxColorSpaceKind::ICCBased,
       3,
       with({0, 0, 0}),
       Color({0.5, 0.25, 1}),
       {kOne / 2, kOne / 4, kOne}},
      {5,
       "ICCBased N 2 has no alternate: black",
       TvxColorSpaceKind::ICCBased,
       2,
       with({0, 0}),
       Color({1, 1}),
       {0, 0, 0}},
      {6, "ICCBased without N", TvxColorSpaceKind::ICCBased, 0, sevens, Color({1}), {0, 0, 0}},
      {7, "ICCBased N 5 keeps five ranges", TvxColorSpaceKind::ICCBased, 5,
       with({kOne / 2, -kOne / 2, 0, 0, kOne / 4}), Color({0, 0, 0, 1}), cmykBlack},
      {8,
       "DeviceN of three elements is read no further",
       TvxColorSpaceKind::DeviceN,
       0,
       sevens,
       Color({1, 1}),
       {0, 0, 0}},
      {9,
       "[/Pattern] has no underlying space",
       TvxColorSpaceKind::Pattern,
       0,
       sevens,
       Color({1, 1, 1}),
       {0, 0, 0}},
      {10,
       "[/Pattern /DeviceRGB]",
       TvxColorSpaceKind::Pattern,
       0,
       sevens,
       Color({1, 1, 1}),
       {0, 0, 0}},
      {11,
       "[/CalRGB] without its dictionary",
       TvxColorSpaceKind::CalRGB,
       3,
       with({0, 0, 0}),
       Color({1, 0, 0.5}),
       {kOne, 0, kOne / 2}},
      // "abc" is three bytes, nine are needed: the string is not taken, the table is zeros.
      {12,
       "Indexed with a short lookup string",
       TvxColorSpaceKind::Indexed,
       1,
       with({0}),
       Color({2}),
       {0, 0, 0}},
      {13, "Indexed hival 256", TvxColorSpaceKind::Indexed, 1, with({0}), Color({0}), {0, 0, 0}},
      {14, "Separation /Cyan whose function cannot be made", TvxColorSpaceKind::Separation, 1,
       with({0, 0, 0, kOne}), Color({0.3}), cmykBlack},
      // The function writes one output; the alternate's other three components are zero.
      {15, "Separation tint to cyan", TvxColorSpaceKind::Separation, 1, with({kOne}), Color({1}),
       cmykCyan},
      {16, "DeviceN tint to cyan", TvxColorSpaceKind::DeviceN, 3, with({kOne, kOne, kOne}),
       Color({1, 0.5, 0.5}), cmykCyan},
      {17,
       "CalGray",
       TvxColorSpaceKind::CalGray,
       1,
       with({0}),
       Color({0.5}),
       {kOne / 2, kOne / 2, kOne / 2}},
      // A stream of two bytes for four entries: the rest stays zero.
      {18,
       "Indexed from a short stream",
       TvxColorSpaceKind::Indexed,
       1,
       with({0}),
       Color({1}),
       {0x2020, 0x2020, 0x2020}},
      {19,
       "DeviceN with a colorant that is not a name",
       TvxColorSpaceKind::DeviceN,
       2,
       with({kOne, kOne}),
       Color({1, 1}),
       {0, 0, 0}},
      // "zz" is not hexadecimal and gives 0.
      {20,
       "Indexed hex string with a bad pair",
       TvxColorSpaceKind::Indexed,
       1,
       with({0}),
       Color({0}),
       {kOne, 0, 0}},
      {21,
       "a tint function giving not-a-number",
       TvxColorSpaceKind::Separation,
       1,
       with({kOne}),
       Color({0}),
       {0, 0, 0}},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case must still yield a space, however damaged its array.
    const TvxColorSpaceRef space = Make(objects, c.num);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetKind(), c.kind);
    EXPECT_EQ(space->GetComponentCount(), c.components);
    TvxColorComponents color = sevens;
    space->GetDefaultColor(color);
    EXPECT_EQ(color, c.defaultColor);
    TvxRGB rgb{-1, -1, -1};
    // In case 18, index 1 reads the stream byte 0x20, and 32 * 65535 / 255 = 8224, which is
    // 0x2020, on each channel. In case 16 the function reads only the first of the three
    // components, which is 1, so the result is cyan.
    space->GetRGB(c.sample, rgb);
    EXPECT_EQ(rgb, c.rgb);
    // Every conversion writes a result, also for spaces that lack a part.
    int32_t gray = -1;
    TvxCMYK cmyk{-1, -1, -1, -1};
    space->GetGray(c.sample, gray);
    space->GetCMYK(c.sample, cmyk);
    // These checks only require that the -1 prefill was replaced, not particular values.
    EXPECT_GE(gray, 0);
    for (int32_t v : cmyk) EXPECT_GE(v, 0);
    // A copy is the same space.
    const TvxColorSpaceRef copy = space->Copy();
    EXPECT_EQ(copy->GetKind(), c.kind);
    EXPECT_EQ(copy->GetComponentCount(), c.components);
    TvxRGB copyRGB{-1, -1, -1};
    copy->GetRGB(c.sample, copyRGB);
    EXPECT_EQ(copyRGB, c.rgb);
  }

  // Parameters and parts the images and the interpreter read.
  const auto lab = std::static_pointer_cast<const vx::TvxPDLabColorSpace>(Make(objects, 1));
  // Lab without a Range takes -100 to 100 for both a and b.
  EXPECT_EQ(lab->GetRange(), (std::array<double, 4>{-100, 100, -100, 100}));
  vx::TvxDecodeValues low{}, range{};
  // GetDefaultRanges gives each component's low end and width; for the Lab range [0 100 0 100]
  // that is 0 and 100 for L, a and b alike.
  Make(objects, 2)->GetDefaultRanges(low, range, 255);
  EXPECT_EQ(std::vector<double>(low.begin(), low.begin() + 3), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(std::vector<double>(range.begin(), range.begin() + 3),
            (std::vector<double>{100, 100, 100}));
  const auto calRGB = std::static_pointer_cast<const vx::TvxPDCalRGBColorSpace>(Make(objects, 11));
  // CalRGB without its dictionary, and CalGray with a two-number WhitePoint, both keep a white
  // point of zeros, while CalGray's Gamma is still read.
  EXPECT_EQ(calRGB->GetParams().whitePoint, (std::array<double, 3>{0, 0, 0}));
  const auto calGray =
      std::static_pointer_cast<const vx::TvxPDCalGrayColorSpace>(Make(objects, 17));
  EXPECT_EQ(calGray->GetParams().gamma[0], 2.2);
  EXPECT_EQ(calGray->GetParams().whitePoint, (std::array<double, 3>{0, 0, 0}));
  const auto icc = std::static_pointer_cast<const vx::TvxPDICCBasedColorSpace>(Make(objects, 7));
  // Component 4 is the fifth Range pair, [0.25 0.75].
  EXPECT_DOUBLE_EQ(icc->GetComponentRange(4).first, 0.25);
  EXPECT_DOUBLE_EQ(icc->GetComponentRange(4).second, 0.75);
  // ICCBased with N 2 makes no alternate, and case 5 converts to black.
  EXPECT_EQ(
      std::static_pointer_cast<const vx::TvxPDICCBasedColorSpace>(Make(objects, 5))->GetAlternate(),
      nullptr);
  const auto indexed =
      std::static_pointer_cast<const vx::TvxPDIndexedColorSpace>(Make(objects, 18));
  EXPECT_EQ(indexed->GetHival(), 3);
  // The two-byte stream is padded with zeros to hival + 1 = 4 entries of one gray byte each.
  EXPECT_EQ(indexed->GetLookup(), std::string("\x10\x20\0\0", 4));
  EXPECT_EQ(indexed->GetBase()->GetKind(), TvxColorSpaceKind::DeviceGray);
  // For Indexed the width follows the third argument, 15 here, rather than hival 3.
  Make(objects, 18)->GetDefaultRanges(low, range, 15);
  EXPECT_EQ(low[0], 0);
  EXPECT_EQ(range[0], 15);
  // A hival of 256 gives a hival of -1, while the space itself is still made.
  EXPECT_EQ(
      std::static_pointer_cast<const vx::TvxPDIndexedColorSpace>(Make(objects, 13))->GetHival(),
      -1);
  const auto separation =
      std::static_pointer_cast<const vx::TvxPDSeparationColorSpace>(Make(objects, 14));
  EXPECT_EQ(separation->GetColorant(), "Cyan");
  // The function with the empty program leaves no tint transform, but the alternate is kept.
  EXPECT_EQ(separation->GetTintTransform(), nullptr);
  EXPECT_EQ(separation->GetAlternate()->GetKind(), TvxColorSpaceKind::DeviceCMYK);
  const auto pattern =
      std::static_pointer_cast<const vx::TvxPDPatternColorSpace>(Make(objects, 10));
  EXPECT_EQ(pattern->GetUnder()->GetKind(), TvxColorSpaceKind::DeviceRGB);
}

TEST(ColorSpaceTest, FactoryNamesAndRefusals) {
  // Objects 1 to 4 use the short names. Objects 5 to 10 are a bare /Pattern, a bare /Lab, an empty
  // array, a number, an unknown family and an array led by a number, and each must give null.
  PdfObjects objects({{1, "/G"},
                      {2, "/RGB"},
                      {3, "/CMYK"},
                      {4, "[/I /DeviceGray 0 <80>]"},
                      {5, "/Pattern"},
                      {6, "/Lab"},
                      {7, "[]"},
                      {8, "42"},
                      {9, "[/Unknown]"},
                      {10, "[5]"},
                      // Spaces that reach themselves again through their parts.
                      {11, "[/Indexed 11 0 R 0 <00>]"},
                      {12, "[/Pattern 13 0 R]"},
                      {13, "[/Separation /X 12 0 R /Identity]"}});
  EXPECT_EQ(Make(objects, 1)->GetKind(), TvxColorSpaceKind::DeviceGray);
  EXPECT_EQ(Make(objects, 2)->GetKind(), TvxColorSpaceKind::DeviceRGB);
  EXPECT_EQ(Make(objects, 3)->GetKind(), TvxColorSpaceKind::DeviceCMYK);
  EXPECT_EQ(Make(objects, 4)->GetKind(), TvxColorSpaceKind::Indexed);
  for (int refused : {5, 6, 7, 8, 9, 10}) EXPECT_EQ(Make(objects, refused), nullptr) << refused;
  // Unnamed device spaces are shared; named ones carry their name.
  EXPECT_EQ(Make(objects, 1), vx::DeviceGraySpace());
  const TvxColorSpaceRef named = TvxPDColorSpace::CreateColorSpace(objects.Get(2), "CS0");
  // HasName compares case-sensitively, and Copy does not carry the name over.
  EXPECT_TRUE(named->HasName("CS0"));
  EXPECT_FALSE(named->HasName("cs0"));
  EXPECT_FALSE(named->Copy()->HasName("CS0"));

  const auto selfBase =
      std::static_pointer_cast<const vx::TvxPDIndexedColorSpace>(Make(objects, 11));
  ASSERT_NE(selfBase, nullptr);
  // The self-reference is cut at the base: the space is made with no base, converts to black, and
  // a diagnostic names the object.
  EXPECT_EQ(selfBase->GetBase(), nullptr);
  TvxRGB rgb{-1, -1, -1};
  selfBase->GetRGB(Color({0}), rgb);
  EXPECT_EQ(rgb, (TvxRGB{0, 0, 0}));
  ASSERT_FALSE(objects.Diagnostics().Entries().empty());
  EXPECT_EQ(objects.Diagnostics().Entries().back().what,
            "colour space skipped: it refers to itself or nests too deeply");
  EXPECT_EQ(objects.Diagnostics().Entries().back().where, "object 11");
  const auto loop = std::static_pointer_cast<const vx::TvxPDPatternColorSpace>(Make(objects, 12));
  ASSERT_NE(loop, nullptr);
  // Objects 12 and 13 refer to each other through Pattern's underlying space and Separation's
  // alternate, and the loop is cut at the inner alternate.
  const auto inner = static_cast<const vx::TvxPDSeparationColorSpace*>(loop->GetUnder());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetAlternate(), nullptr);
}

TEST(ColorSpaceTest, ResourceNamesResolveThroughTheLookup) {
  PdfObjects objects({{1, "[/Indexed /CS1 1 <FF000000FF00>]"},
                      {2, "/CS2"},
                      {3, "[/Indexed /Loop 0 <00>]"},
                      {4, "/Loop"},
                      {20, "[/CalRGB << >>]"}});
  // The lookup maps resource names to objects: CS2 to the Indexed space whose base is CS1, CS1 to
  // a CalRGB space, and Loop to a name that looks itself up again.
  vx::TvxColorSpaceLookup lookup = [&](std::string_view name) -> vx::TvxPDBaseObject* {
    if (name == "CS1") return objects.Get(20);
    if (name == "CS2") return objects.Get(1);
    if (name == "Loop") return objects.Get(4);  // a name standing for itself
    return nullptr;
  };
  const TvxColorSpaceRef space = TvxPDColorSpace::CreateColorSpace(objects.Get(2), "Fill", lookup);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->GetKind(), TvxColorSpaceKind::Indexed);
  EXPECT_TRUE(space->HasName("Fill"));
  EXPECT_EQ(static_cast<const vx::TvxPDIndexedColorSpace&>(*space).GetBase()->GetKind(),
            TvxColorSpaceKind::CalRGB);
  TvxRGB rgb{};
  // Index 1 is the green entry, and it comes out as exact green through the CalRGB base.
  space->GetRGB(Color({1}), rgb);
  EXPECT_EQ(rgb, (TvxRGB{0, kOne, 0}));
  // A resource that names itself ends at the depth limit.
  EXPECT_EQ(TvxPDColorSpace::CreateColorSpace(objects.Get(4), "", lookup), nullptr);
  // An Indexed space over the looping name is still made, with its base left null.
  const TvxColorSpaceRef loop = TvxPDColorSpace::CreateColorSpace(objects.Get(3), "", lookup);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(static_cast<const vx::TvxPDIndexedColorSpace&>(*loop).GetBase(), nullptr);
  // Without a lookup, a name that is not a device space gives nothing.
  EXPECT_EQ(TvxPDColorSpace::CreateColorSpace(objects.Get(2)), nullptr);
}

}  // namespace
