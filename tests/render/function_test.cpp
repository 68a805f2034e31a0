/*
 * Checks how TvxPDFunction::CreateFunction builds functions from PDF objects, and how Transform
 * evaluates them. Each test fills a PdfObjects set that maps object numbers to object text, builds
 * the function from one object with Make, and either evaluates it or expects nullptr. Evaluation
 * reads the inputs from one TvxFunctionValues array and writes the outputs to another.
 * Exponential, stitching, sampled and identity functions are checked against worked values, and
 * two-input sampled results against an oracle file. Rejected descriptions must yield no function,
 * and some rejections must leave exactly one diagnostic naming the object.
 */
#include "engine/render/function.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "render/pdf_objects.h"

namespace {

using vx::TvxFunctionValues;
using vx::TvxPDFunction;
using vxtest::PdfObjects;
using vxtest::Stream;

// Builds the function from object num of the set; the default of 1 matches the tables below, where
// object 1 is the function and higher numbers are its parts.
std::unique_ptr<TvxPDFunction> Make(PdfObjects& objects, int num = 1) {
  return TvxPDFunction::CreateFunction(objects.Get(num));
}

// Packs each int into one char of stream data, so 255 or 0xFF becomes a byte with every bit set.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// With C0 0 and C1 1 the function is C0 + x^N * (C1 - C0), so N 1 gives x and N 2 gives x squared:
// 0.25 gives 0.0625.
const std::string kExpLinear = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const std::string kExpSquare = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>";

// Each case feeds one input, and only as many outputs are checked as the case lists.
struct EvalCase {
  const char* what;
  std::map<int, std::string> objects;  // object 1 is the function
  double input;
  std::vector<double> outputs;
};

// Stitching splits Domain [0 1] at Bound 0.5 and maps each subdomain through its Encode pair. For
// 0.25 in [0 0.5), [0 1] maps it to 0.5 and part 2 returns 0.5; with [1 0] it maps to 1 - 0.5 =
// 0.5. An input of 0.5 itself belongs to part 3, which encodes it to 0 and returns 0 squared. An
// input of 1.0 also goes to part 3: 1 squared is 1.
TEST(FunctionTest, EvaluatesEachKind) {
  // Sampled inputs map onto sample positions and interpolate linearly. With samples 0 and 255, 0.5
  // gives 127.5 / 255 = 0.5. A zero-width domain gives sample 51 / 255 = 0.2. The 32-bit sample
  // FFFFFFFF is the maximum, so it gives 1.0. The 4-bit data 0x0F holds samples 0 and 15, and the
  // missing third also reads 15, so position 1.5 gives 1.0. The 16-bit samples 0 and 65535 with
  // Decode [0 10] give 2.5 at 0.25.
  const EvalCase cases[] = {
      {"exponential N 1", {{1, kExpLinear}}, 0.25, {0.25}},
      {"exponential N 2", {{1, kExpSquare}}, 0.25, {0.0625}},
      {"exponential input clipped to domain", {{1, kExpSquare}}, 1.5, {1.0}},
      {"exponential fractional N",
       {{1, "<< /FunctionType 2 /Domain [0 1] /N 0.5 >>"}},
       0.25,
       {0.5}},
      {"exponential without C0, C1", {{1, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}}, 0.3, {0.3}},
      {"exponential two outputs, range applied",
       {{1, "<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [2 0] /N 1 /Range [0 1 0 1] >>"}},
       0.75,
       {1.0, 0.25}},
      // Parts that show what they were given: 2 and 3 are x and x^2 over [0 1].
      {"stitching below the bound",
       {{1,
         "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 3 0 R] /Bounds [0.5] "
         "/Encode [0 1 0 1] >>"},
        {2, kExpLinear},
        {3, kExpSquare}},
       0.25,
       {0.5}},
      {"stitching on the bound goes above it",
       {{1,
         "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 3 0 R] /Bounds [0.5] "
         "/Encode [0 1 0 1] >>"},
        {2, kExpLinear},
        {3, kExpSquare}},
       0.5,
       {0.0}},
      {"stitching with a reversed encode",
       {{1,
         "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 3 0 R] /Bounds [0.5] "
         "/Encode [1 0 0 1] >>"},
        {2, kExpLinear},
        {3, kExpSquare}},
       0.25,
       {0.5}},
      {"stitching at the domain maximum uses the last part",
       {{1,
         "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 3 0 R] /Bounds [0.5] "
         "/Encode [0 1 0 1] >>"},
        {2, kExpLinear},
        {3, kExpSquare}},
       1.0,
       {1.0}},
      {"sampled midpoint",
       {{1, Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                   Bytes({0, 255}))}},
       0.5,
       {0.5}},
      {"sampled three quarters",
       {{1, Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                   Bytes({0, 255}))}},
       0.75,
       {0.75}},
      {"sampled below the domain",
       {{1, Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                   Bytes({0, 255}))}},
       -1,
       {0.0}},
      {"sampled over a domain of zero width uses the first sample",
       {{1, Stream("/FunctionType 0 /Domain [0 0] /Range [0 1] /Size [2] /BitsPerSample 8",
                   Bytes({51, 255}))}},
       0.7,
       {0.2}},
      {"sampled 32-bit samples are unsigned",
       {{1, Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32",
                   Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}))}},
       0.0,
       {1.0}},
      {"sampled 4-bit samples, the third past the data reads as all ones",
       {{1, Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 4",
                   Bytes({0x0F}))}},
       0.75,
       {1.0}},
      {"sampled 16-bit with decode",
       {{1, Stream("/FunctionType 0 /Domain [0 1] /Range [0 10] /Decode [0 10] /Size [2] "
                   "/BitsPerSample 16",
                   Bytes({0, 0, 0xFF, 0xFF}))}},
       0.25,
       {2.5}},
      // A table of 2^24 samples with two bytes of data: the rest read as -1 each.
      {"sampled 8-bit past the end of the data",
       {{1,
         Stream("/FunctionType 0 /Domain [0 16777215] /Range [-1 1] /Decode [0 1] /Size [16777216] "
                "/BitsPerSample 8",
                Bytes({0, 255}))}},
       5,
       {-1.0 / 255}},
      {"sampled 8-bit within the data of a large table",
       {{1,
         Stream("/FunctionType 0 /Domain [0 16777215] /Range [-1 1] /Decode [0 1] /Size [16777216] "
                "/BitsPerSample 8",
                Bytes({0, 255}))}},
       1,
       {1.0}},
      {"sampled 16-bit past the end of the data",
       {{1, Stream("/FunctionType 0 /Domain [0 3] /Range [-1 1] /Decode [0 1] /Size [4] "
                   "/BitsPerSample 16",
                   Bytes({1, 2}))}},
       2,
       {-257.0 / 65535}},
      {"identity", {{1, "/Identity"}}, 0.125, {0.125}},
  };
  // Each case gets a fresh object set, and SCOPED_TRACE names the case in any failure.
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.what);
    PdfObjects objects(c.objects);
    std::unique_ptr<TvxPDFunction> fn = Make(objects);
    ASSERT_NE(fn, nullptr);
    // Value-initialised arrays leave every unset input and output at zero.
    TvxFunctionValues in{}, out{};
    in[0] = c.input;
    fn->Transform(in, out);
    // EXPECT_DOUBLE_EQ allows a few units in the last place; streaming j names the failing output.
    for (size_t j = 0; j < c.outputs.size(); ++j) EXPECT_DOUBLE_EQ(out[j], c.outputs[j]) << j;
  }
}

// Identity reports 32 outputs and leaves them unclipped. The inputs run from -3 to 12.5, outside
// any [0 1] range, and the copy made by Copy must return them unchanged.
TEST(FunctionTest, IdentityPassesAllInputsAndCopies) {
  PdfObjects objects({{1, "/Identity"}});
  std::unique_ptr<TvxPDFunction> fn = Make(objects);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->GetFunctionType(), TvxPDFunction::kIdentity);
  EXPECT_EQ(fn->GetOutputCount(), 32);
  TvxFunctionValues in{}, out{};
  for (int i = 0; i < 32; ++i) in[i] = i * 0.5 - 3;
  fn->Copy()->Transform(in, out);
  EXPECT_EQ(out, in);
}

// Two inputs with Size [3 4] and two 8-bit outputs need 3 * 4 * 2 = 24 sample bytes, which is the
// length of the data below.
TEST(FunctionTest, SampledTwoInputsMatchesBilinearOracle) {
  // The function the oracle script describes (tests/data/render/make_color_oracles.py).
  PdfObjects objects(
      {{1, Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 -1 1] /Size [3 4] "
                  "/BitsPerSample 8",
                  Bytes({0,  255, 10, 200, 30, 60,  90,  120, 150, 180, 210, 240,
                         17, 34,  51, 68,  85, 102, 119, 136, 153, 170, 187, 204}))}});
  std::unique_ptr<TvxPDFunction> fn = Make(objects);
  ASSERT_NE(fn, nullptr);
  // RASTRIX_TEST_DATA_DIR comes from the build. ASSERT_TRUE stops the test if the file cannot be
  // opened, rather than letting it read no rows.
  std::ifstream file(std::string(RASTRIX_TEST_DATA_DIR) + "/render/sampled_2d.txt");
  ASSERT_TRUE(file);
  std::string line;
  int rows = 0;
  // Each line holds two inputs followed by the two outputs the oracle expects. EXPECT_EQ compares
  // exactly, so the interpolation has to reproduce the oracle's arithmetic bit for bit.
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    TvxFunctionValues in{}, out{};
    double y0, y1;
    fields >> in[0] >> in[1] >> y0 >> y1;
    fn->Transform(in, out);
    EXPECT_EQ(out[0], y0) << line;
    EXPECT_EQ(out[1], y1) << line;
    ++rows;
  }
  // Requiring more than 200 rows keeps a truncated or empty oracle file from passing unnoticed.
  EXPECT_GT(rows, 200);
}

// Domain [-1 1] lets -0.25 through the clipping step. x to the power 0.5 of a negative x must
// throw ExInvalidFloatOperation rather than return a value.
TEST(FunctionTest, NegativeBaseWithFractionalExponentRaises) {
  PdfObjects objects({{1, "<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>"}});
  std::unique_ptr<TvxPDFunction> fn = Make(objects);
  ASSERT_NE(fn, nullptr);
  TvxFunctionValues in{}, out{};
  in[0] = -0.25;
  EXPECT_THROW(fn->Transform(in, out), vx::ExInvalidFloatOperation);
  // After the throw the same function still evaluates: the square root of 0.25 is 0.5.
  in[0] = 0.25;
  fn->Transform(in, out);
  EXPECT_DOUBLE_EQ(out[0], 0.5);
}

TEST(FunctionTest, UnusableDescriptionsGiveNoFunction) {
  // This prefix has no Size, so each case that uses it appends its own Size.
  const std::string sampled = "/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8 ";
  // Seven levels each naming the level below four times: 4^7 parts if nothing stopped it,
  // within the nesting limit; three levels are fine.
  auto shared = [](int levels) {
    // Object k is a stitching function whose four parts all name object k + 1. Three levels make
    // 4^3 = 64 leaf parts and are accepted; seven levels make 4^7 = 16384 and are rejected.
    std::map<int, std::string> objects;
    for (int level = 1; level <= levels; ++level) {
      // The trailing space keeps the four concatenated references apart.
      const std::string below = std::to_string(level + 1) + " 0 R ";
      objects[level] = "<< /FunctionType 3 /Domain [0 1] /Functions [" + below + below + below +
                       below + "] /Bounds [0.25 0.5 0.75] /Encode [0 1 0 1 0 1 0 1] >>";
    }
    // The last level's parts all refer to this linear function.
    objects[levels + 1] = kExpLinear;
    return objects;
  };
  {
    PdfObjects objects(shared(3));
    EXPECT_NE(Make(objects), nullptr);
  }
  const std::vector<std::pair<const char*, std::map<int, std::string>>> cases = {
      {"Size [0]", {{1, Stream(sampled + "/Size [0]", "")}}},
      {"Size [-3]", {{1, Stream(sampled + "/Size [-3]", "")}}},
      {"BitsPerSample 0",
       {{1,
         Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0", "ab")}}},
      {"BitsPerSample 64",
       {{1,
         Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 64", "ab")}}},
      {"BitsPerSample -8",
       {{1,
         Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample -8", "ab")}}},
      {"Size [65535 65535 65535]",
       {{1, Stream("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [65535 65535 65535] "
                   "/BitsPerSample 8",
                   "ab")}}},
      {"Size [2147483647 2147483647] (product overflows)",
       {{1, Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] "
                   "/Size [2147483647 2147483647] /BitsPerSample 8",
                   "ab")}}},
      {"sampled without Range",
       {{1, Stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8", "ab")}}},
      {"sampled in a dictionary",
       {{1, "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>"}}},
      {"sampled with 17 inputs",
       {{1, Stream("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 "
                   "0 1 0 1 0 1 0 1] /Range [0 1] /Size [1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1] "
                   "/BitsPerSample 8",
                   "a")}}},
      {"Functions []",
       {{1, "<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>"}}},
      {"stitching that contains itself",
       {{1, "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Encode [0 1] >>"}}},
      {"stitching containing itself further down",
       {{1, "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Encode [0 1] >>"},
        {2, "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Encode [0 1] >>"}}},
      {"stitching sharing parts beyond the limits", shared(7)},
      {"stitching with two parts and no Bounds",
       {{1, "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 2 0 R] /Encode [0 1 0 1] >>"},
        {2, kExpLinear}}},
      {"stitching Bounds of the wrong length",
       {{1,
         "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 2 0 R] /Bounds [0.2 0.4] "
         "/Encode [0 1 0 1] >>"},
        {2, kExpLinear}}},
      {"stitching Encode too short",
       {{1,
         "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 2 0 R] /Bounds [0.5] "
         "/Encode [0 1 0] >>"},
        {2, kExpLinear}}},
      {"exponential C0 longer than Range",
       {{1, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /Range [0 1 0 1] /N 1 >>"}}},
      {"exponential without N", {{1, "<< /FunctionType 2 /Domain [0 1] >>"}}},
      {"PostScript", {{1, Stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ }")}}},
      {"unknown type", {{1, "<< /FunctionType 7 /Domain [0 1] >>"}}},
      {"Domain of 33 pairs",
       {{1, "<< /FunctionType 2 /N 1 /Domain [" +
                [] {
                  // Builds 33 "0 1" pairs: one more input than the 32 outputs the identity
                  // function reports.
                  std::string s;
                  for (int i = 0; i < 33; ++i) s += "0 1 ";
                  return s;
                }() +
                "] >>"}}},
      {"Range with a name", {{1, "<< /FunctionType 2 /Domain [0 1] /Range [0 /One] /N 1 >>"}}},
      {"another name", {{1, "/Linear"}}},
      {"a number", {{1, "42"}}},
  };
  // Object 1 must exist, so the nullptr comes from CreateFunction refusing the description, not
  // from text that failed to parse.
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    PdfObjects objects(text);
    ASSERT_NE(objects.Get(1), nullptr);
    EXPECT_EQ(Make(objects), nullptr);
  }
}

// Developers find on the diagnostics list why a tint transform is missing.
TEST(FunctionTest, SkippedFunctionsAreNoted) {
  // Each case is a different reason for skipping: a type 4 function, object 7 naming itself among
  // its parts, and 65536 * 65536 = 2^32 samples.
  const std::pair<std::string, std::string> cases[] = {
      {Stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ }"),
       "PostScript calculator function not evaluated"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [7 0 R] /Encode [0 1] >>",
       "function skipped: it contains itself or nests too deeply"},
      {Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [65536 65536] "
              "/BitsPerSample 8",
              ""),
       "sampled function skipped: too many samples"},
  };
  // The object set is rebuilt for each case, so its diagnostics list holds only the one note that
  // case adds. The note's where field must name object 7.
  for (const auto& [text, note] : cases) {
    PdfObjects objects({{7, text}});
    EXPECT_EQ(Make(objects, 7), nullptr);
    ASSERT_EQ(objects.Diagnostics().Entries().size(), 1u) << note;
    EXPECT_EQ(objects.Diagnostics().Entries()[0].what, note);
    EXPECT_EQ(objects.Diagnostics().Entries()[0].where, "object 7");
  }
}

}  // namespace
