#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/content_stream.h"
#include "render/trace_fixture.h"

namespace vx {
namespace {

using vxtest::OnePage;
using vxtest::Trace;
using vxtest::TraceContent;
using vxtest::Traced;
using vxtest::TraceWith;

// The lines of `op` that the content produced beyond the start of the stream (UpdateAll).
std::vector<std::string> After(const Traced& t, const std::string& op) {
  std::vector<std::string> all = t.Of(op);
  const bool inUpdateAll = op.rfind("Update", 0) == 0 && op != "UpdateMatrix" &&
                           op != "UpdateFont" && op.find("Text") == std::string::npos;
  if (inUpdateAll && !all.empty()) all.erase(all.begin());
  return all;
}

TEST(Interpreter, OperatorTableIsSortedAndComplete) {
  const auto table = TvxPDContentStream::GetOperatorTable();
  ASSERT_EQ(table.size(), 73u);
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
  for (const auto& op : table) EXPECT_EQ(TvxPDContentStream::FindOperator(op.name), &op);
  EXPECT_EQ(TvxPDContentStream::FindOperator("Bt"), nullptr);
  EXPECT_EQ(TvxPDContentStream::FindOperator("scn")->count, -33);
  EXPECT_EQ(TvxPDContentStream::FindOperator("\"")->types[2], TvxOperandType::String);
}

// One row per dispatch rule: the content, the operation to look at (beyond the stream start)
// and what its lines must be.
struct DispatchCase {
  const char* content;
  const char* op;
  std::vector<std::string> want;
};

TEST(Interpreter, OperandCountsTypesAndTheOldestN) {
  const DispatchCase cases[] = {
      // The oldest six of seven operands.
      {"1 2 3 4 5 6 7 cm", "UpdateMatrix", {"UpdateMatrix m=1,2,3,4,5,6 ctm=1,2,3,4,5,6"}},
      {"1 2 3 cm", "UpdateMatrix", {}},
      {"1.5 J", "UpdateLineCap", {}},  // a line cap must be an integer
      {"2 J", "UpdateLineCap", {"UpdateLineCap cap=2"}},
      {"/N 1 g", "UpdateFillColor", {}},  // the oldest operand, a name, fails
      {"0.5 g", "UpdateFillColor", {"UpdateFillColor fill=0.5@0 ca=1"}},
      {"1 0 0 rg", "UpdateFillColor", {"UpdateFillColor fill=1,0,0@2 ca=1"}},
      {"0 0 0 1 K", "UpdateStrokeColor", {"UpdateStrokeColor stroke=0,0,0,1@4 CA=1"}},
      // sc: no operand sets zeros; more than four is too many.
      {"0.5 g sc",
       "UpdateFillColor",
       {"UpdateFillColor fill=0.5@0 ca=1", "UpdateFillColor fill=0@0 ca=1"}},
      {"1 2 3 4 5 sc", "UpdateFillColor", {}},
      // SC must match the stroke space's component count.
      {"0.2 0.4 SC 0.25 SC", "UpdateStrokeColor", {"UpdateStrokeColor stroke=0.25@0 CA=1"}},
      {"/DeviceRGB cs 0 1 0 scn 1 scn",
       "UpdateFillColor",
       {"UpdateFillColor fill=0,0,0@2 ca=1", "UpdateFillColor fill=0,1,0@2 ca=1"}},
      {"/DeviceCMYK CS", "UpdateStrokeColor", {"UpdateStrokeColor stroke=0,0,0,1@4 CA=1"}},
      {"/Unknown cs", "UpdateFillColorSpace", {}},
      {"3 w 1 j 4 M 0.5 i [3 2] 1 d",
       "UpdateLineDash",
       {"UpdateLineDash w=3 cap=0 join=1 miter=4 dash=3,2@1"}},
      {"[] 0 d", "UpdateLineDash", {"UpdateLineDash w=1 cap=0 join=0 miter=10 dash=@0"}},
      // Case matters: Re is no operator, so f has no path.
      {"0 0 10 10 Re f", "Fill", {}},
      // BX/EX and unknown operators inside them change nothing.
      {"BX 1 2 foo EX 3 w", "UpdateLineWidth", {"UpdateLineWidth w=3"}},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(After(TraceContent(c.content), c.op), c.want);
  }
}

TEST(Interpreter, FortyOperandsIntoAThirtyTwoColourantScn) {
  std::string names, values;
  for (int i = 0; i < 32; ++i) names += "/C" + std::to_string(i) + " ";
  for (int i = 0; i < 40; ++i) values += (i < 32 ? "0.5 " : "0.25 ");
  OnePage p;
  p.resources = "<< /ColorSpace << /N32 [/DeviceN [" + names +
                "] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>] >> >>";
  p.streams = {"/N32 cs " + values + "scn"};
  const Traced t = Trace(p.Build());
  const auto fills = After(t, "UpdateFillColor");
  ASSERT_EQ(fills.size(), 2u) << fills.size();
  std::string want = "UpdateFillColor fill=";
  for (int i = 0; i < 32; ++i) want += (i ? ",0.5" : "0.5");
  EXPECT_EQ(fills[1], want + "@9 ca=1");
}

TEST(Interpreter, FixedPointRoundsHalfToEvenAndSaturates) {
  const int32_t max = std::numeric_limits<int32_t>::max();
  const int32_t min = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(TvxPDContentStream::ToFixed(1), 65536);
  EXPECT_EQ(TvxPDContentStream::ToFixed(-2), -131072);
  EXPECT_EQ(TvxPDContentStream::ToFixed(40000), max);
  EXPECT_EQ(TvxPDContentStream::ToFixed(-40000), min);
  EXPECT_EQ(TvxPDContentStream::ToFixed(0.5), 32768);
  EXPECT_EQ(TvxPDContentStream::ToFixed(0.5 / 65536), 0);  // a tie goes to the even 0
  EXPECT_EQ(TvxPDContentStream::ToFixed(1.5 / 65536), 2);  // and here to the even 2
  EXPECT_EQ(TvxPDContentStream::ToFixed(-2.5 / 65536), -2);
  EXPECT_EQ(TvxPDContentStream::ToFixed(1e300), max);
  EXPECT_EQ(TvxPDContentStream::ToFixed(-1e300), min);
  EXPECT_EQ(TvxPDContentStream::ToFixed(std::nan("")), 0);
}

TEST(Interpreter, PathsPaintingAndClips) {
  const DispatchCase cases[] = {
      // A zero-size rectangle becomes a 0.2 square.
      {"10 10 0 0 re f",
       "Fill",
       {"Fill path=M10,10;L10.2,10;L10.2,10.2;L10,10.2;L10,10;Z ctm=1,0,0,1,0,0 fill=0@0 ca=1"}},
      {"0 0 10 10 re W n", "Clip", {"Clip path=M0,0;L10,0;L10,10;L0,10;L0,0;Z ctm=1,0,0,1,0,0"}},
      {"0 0 10 10 re W n 0 0 5 5 re f",
       "Clip",
       {"Clip path=M0,0;L10,0;L10,10;L0,10;L0,0;Z ctm=1,0,0,1,0,0"}},
      // W then f without a current point: the clip waits for the next path end.
      {"W f 1 1 2 2 re n", "Clip", {"Clip path=M1,1;L3,1;L3,3;L1,3;L1,1;Z ctm=1,0,0,1,0,0"}},
      {"W* 1 1 2 2 re f", "EoClip", {"EoClip path=M1,1;L3,1;L3,3;L1,3;L1,1;Z ctm=1,0,0,1,0,0"}},
      // A start point and no subpath still clips.
      {"0 0 m W n", "Clip", {"Clip path= ctm=1,0,0,1,0,0"}},
      {"0 0 m 10 0 l 10 10 l b*",
       "EoFill",
       {"EoFill path=M0,0;L10,0;L10,10;L0,0;Z ctm=1,0,0,1,0,0 fill=0@0 ca=1"}},
      {"0 0 m 10 0 l 10 10 l b*",
       "Stroke",
       {"Stroke path=M0,0;L10,0;L10,10;L0,0;Z ctm=1,0,0,1,0,0 stroke=0@0 CA=1 w=1 cap=0 join=0 "
        "miter=10 dash=@0"}},
      // The closing line of an inner figure that passes the start point again.
      {"0 0 m 10 0 l 0 0 l 5 5 l h S",
       "Stroke",
       {"Stroke path=M0,0;L10,0;L0,0;L5,5;L0,0;Z ctm=1,0,0,1,0,0 stroke=0@0 CA=1 w=1 cap=0 "
        "join=0 miter=10 dash=@0"}},
      // v takes the current point after a curve, y repeats the end point.
      {"0 0 m 1 1 2 2 3 0 c 5 5 6 0 v 7 7 8 0 y f",
       "Fill",
       {"Fill path=M0,0;C1,1,2,2,3,0;C3,0,5,5,6,0;C7,7,8,0,8,0 ctm=1,0,0,1,0,0 fill=0@0 ca=1"}},
      // Painting without a current point does nothing; l without one is ignored.
      {"10 10 l f S", "Fill", {}},
      // A Pattern fill paints nothing but ends the path; the stroke still paints.
      {"/Pattern cs /P1 scn 0 0 10 10 re f 0 0 1 1 re S", "Fill", {}},
      {"/Pattern cs /P1 scn 0 0 1 1 re B",
       "Stroke",
       {"Stroke path=M0,0;L1,0;L1,1;L0,1;L0,0;Z ctm=1,0,0,1,0,0 stroke=0@0 CA=1 w=1 cap=0 join=0 "
        "miter=10 dash=@0"}},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(After(TraceContent(c.content), c.op), c.want);
  }
  // Fill comes before the stroke, and the clip after both.
  const Traced t = TraceContent("0 0 1 1 re W B");
  const auto ops = t.Ops();
  const auto fill = std::find(ops.begin(), ops.end(), "Fill");
  ASSERT_NE(fill, ops.end());
  EXPECT_EQ(*(fill + 1), "Stroke");
  EXPECT_EQ(*(fill + 2), "Clip");
}

TEST(Interpreter, SaveDepthIsCappedAndItsRestoresCounted) {
  const int n = TvxPDContentStream::kMaxSaveDepth + 10;
  std::string content;
  for (int i = 0; i < n; ++i) content += "q\n";
  content += "5 w\n";
  for (int i = 0; i < n; ++i) content += "Q\n";
  content += "0 0 1 1 re S";
  const Traced t = TraceContent(content);
  EXPECT_EQ(t.Of("SaveState").size(), static_cast<size_t>(TvxPDContentStream::kMaxSaveDepth));
  EXPECT_EQ(t.Of("RestoreState").size(), static_cast<size_t>(TvxPDContentStream::kMaxSaveDepth));
  ASSERT_EQ(t.Of("Stroke").size(), 1u);
  EXPECT_NE(t.Of("Stroke")[0].find(" w=1 "), std::string::npos);
}

TEST(Interpreter, ExtGStateOpacitiesAndWrongKinds) {
  OnePage p;
  p.resources = "<< /ExtGState << /A << /CA 0.5 /ca 0.25 >> /B << /ca 2 >> /Bad 5 >> >>";
  p.streams = {"/A gs /Bad gs /Missing gs /B gs"};
  const Traced t = Trace(p.Build());
  EXPECT_EQ(After(t, "UpdateStrokeOpacity"),
            (std::vector<std::string>{"UpdateStrokeOpacity CA=0.5", "UpdateStrokeOpacity CA=0.5"}));
  EXPECT_EQ(After(t, "UpdateFillOpacity"),
            (std::vector<std::string>{"UpdateFillOpacity ca=0.25", "UpdateFillOpacity ca=2"}));
}

}  // namespace
}  // namespace vx
