/*
 * Checks TvxPDState and the export device against worked numbers. It covers the first matrix and
 * page size that a rotation, resolution and box give, and how concatenation composes and bounds
 * the matrix. It also covers how paths close, flag curve points and stop at their point limit, how
 * Save, Restore and Copy share or drop state, the starting colours, and the order of UpdateAll and
 * the default matrix. Each test builds its own state, so the tests do not depend on one another.
 */
#include "engine/render/state.h"

#include <gtest/gtest.h>

#include "engine/model/rect.h"
#include "engine/render/export_device.h"

namespace vx {
namespace {

// Compares the six entries in the order a, b, c, d, e, f within 1e-9, and names the index of any
// that differs.
void ExpectMatrix(const TvxPDMatrix& m, std::array<double, 6> want) {
  const std::array<double, 6> got{m.a, m.b, m.c, m.d, m.e, m.f};
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "entry " << i;
}

// At rotation 0 and 144 dpi the scale is 144 / 72 = 2, and the box corner (10, 20) moves to the
// origin: e = -2 × 10 = -20, f = -2 × 20 = -40, and the page is 200 x 400.
TEST(State, FirstMatrixAndPageSizeByRotation) {
  const TvxPDRect box(10, 20, 110, 220);  // 100 x 200 points
  struct Case {
    int rotation;
    double dpi;
    std::array<double, 6> ctm;
    double width, height;
  } cases[] = {
      {0, 144, {2, 0, 0, 2, -20, -40}, 200, 400},    {90, 72, {0, -1, 1, 0, -20, 110}, 200, 100},
      {180, 72, {-1, 0, 0, -1, 110, 220}, 100, 200}, {270, 72, {0, 1, -1, 0, 220, -10}, 200, 100},
      {45, 72, {1, 0, 0, 1, -10, -20}, 100, 200},  // any other rotation counts as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    // Traced for rotation 90: x' = y - 20 and y' = -x + 110, so corner (10, 20) lands on (0, 100)
    // and (110, 220) lands on (200, 0), which gives a page 200 wide and 100 high.
    TvxPDState s(c.rotation, c.dpi, c.dpi, &box);
    ExpectMatrix(s.GetCTM(), c.ctm);
    EXPECT_DOUBLE_EQ(s.GetPageWidth(), c.width);
    EXPECT_DOUBLE_EQ(s.GetPageHeight(), c.height);
  }
  // The letter example: rotation 90 at 72 dpi maps 612 x 792 onto 792 x 612.
  const TvxPDRect letter(0, 0, 612, 792);
  TvxPDState r(90, 72, 72, &letter);
  // Here x' = y and y' = 612 - x, so (0, 0) goes to (0, 612) and (612, 792) goes to (792, 0).
  ExpectMatrix(r.GetCTM(), {0, -1, 1, 0, 0, 612});
  EXPECT_DOUBLE_EQ(r.GetPageWidth(), 792);
  EXPECT_DOUBLE_EQ(r.GetPageHeight(), 612);
  // Without a box: 0 0 850 1191; a box given upside down is normalised.
  TvxPDState none(0, 72, 72, nullptr);
  EXPECT_DOUBLE_EQ(none.GetPageWidth(), 850);
  EXPECT_DOUBLE_EQ(none.GetPageHeight(), 1191);
  const TvxPDRect flipped(110, 220, 10, 20);
  // The corners are given with x1 > x2 and y1 > y2; the getters report the smaller x as X1 and the
  // larger y as Y2.
  TvxPDState f(0, 72, 72, &flipped);
  EXPECT_DOUBLE_EQ(f.GetBoxX1(), 10);
  EXPECT_DOUBLE_EQ(f.GetBoxY2(), 220);
}

TEST(State, ConcatenationMultipliesAndClamps) {
  TvxPDState s(0, 72, 72, nullptr);
  s.ConcatMatrix({2, 0, 0, 3, 10, 20});
  s.ConcatMatrix({0, 1, -1, 0, 5, 0});  // then a quarter turn, applied first
  // The new matrix goes in front of the current one: e = 5 × 2 + 10 = 20, f = 0 × 3 + 20 = 20, b =
  // 1 × 3 = 3 and c = -1 × 2 = -2.
  ExpectMatrix(s.GetCTM(), {0, 3, -2, 0, 20, 20});
  TvxPDState big(0, 72, 72, nullptr);
  // Two scalings by 1e6 would reach 1e12; the entries are held to a magnitude of 1e10 and keep
  // their sign, as the -1e10 for d shows.
  big.ConcatMatrix({1e6, 0, 0, 1e6, 0, 0});
  big.ConcatMatrix({1e6, 0, 0, -1e6, 0, 0});
  ExpectMatrix(big.GetCTM(), {1e10, 0, 0, -1e10, 0, 0});
  // Concatenating a matrix that holds NaN leaves entry a at its clamped -1e10.
  big.ConcatMatrix({std::nan(""), 0, 0, 1, 0, 0});
  EXPECT_EQ(big.GetCTM().a, -1e10);
}

struct PathCase {
  const char* name;
  void (*build)(TvxPDState&);
  int32_t segments;
  int32_t points;
  double curX, curY;
};

// Closing adds a line back to the start only when the last point is not already there. The square
// gains a fourth point, while "back at start" keeps three. A curve adds three points, two controls
// and its end, and counts as one segment.
TEST(State, ClosingUsesTheRealLastPoint) {
  const PathCase cases[] = {
      {"square",
       [](TvxPDState& s) { s.MoveTo(0, 0), s.LineTo(10, 0), s.LineTo(10, 10), s.ClosePath(); }, 3,
       4, 0, 0},
      {"back at start",
       [](TvxPDState& s) { s.MoveTo(0, 0), s.LineTo(10, 0), s.LineTo(0, 0), s.ClosePath(); }, 2, 3,
       0, 0},
      // The point at index (segments - 1) is (0, 0) here, yet the figure ends at (5, 5): the
      // closing line must still be added.
      {"inner return",
       [](TvxPDState& s) {
         // The commas are comma operators, so the calls run left to right, as separate statements
         // would.
         s.MoveTo(0, 0), s.LineTo(10, 0), s.LineTo(0, 0), s.LineTo(5, 5), s.ClosePath();
       },
       4, 5, 0, 0},
      {"curve then close",
       [](TvxPDState& s) { s.MoveTo(0, 0), s.CurveTo(1, 1, 2, 2, 3, 0), s.ClosePath(); }, 2, 5, 0,
       0},
      {"lone point", [](TvxPDState& s) { s.MoveTo(5, 5), s.ClosePath(); }, 1, 1, 5, 5},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    TvxPDState s(0, 72, 72, nullptr);
    c.build(s);
    const TvxPDSubPath* sp = s.GetPath().GetSubPath(0);
    ASSERT_NE(sp, nullptr);
    EXPECT_TRUE(sp->IsClosed());
    EXPECT_EQ(sp->GetSegmentCount(), c.segments);
    EXPECT_EQ(sp->GetPointCount(), c.points);
    EXPECT_EQ(s.GetPathX(), c.curX);
    EXPECT_EQ(s.GetPathY(), c.curY);
  }
}

// Expected layout: point 0 is (2, 2); points 1 and 2 are the curve's controls and are flagged;
// point 3 is its end (5, 5) and is not flagged; point 4 is (6, 6).
TEST(State, PathPointsAndCurveFlags) {
  TvxPDPath p;
  EXPECT_FALSE(p.IsCurrentPoint());
  p.MoveTo(1, 1);
  p.MoveTo(2, 2);  // a later move replaces the pending one
  EXPECT_TRUE(p.IsCurrentPoint());
  EXPECT_FALSE(p.IsPath());
  p.CurveTo(3, 3, 4, 4, 5, 5);
  p.LineTo(6, 6);
  const TvxPDSubPath* sp = p.GetSubPath(0);
  EXPECT_EQ(sp->GetX(0), 2);
  EXPECT_EQ(sp->GetSegmentCount(), 2);
  EXPECT_TRUE(sp->IsCurve(1));
  EXPECT_TRUE(sp->IsCurve(2));
  EXPECT_FALSE(sp->IsCurve(3));
  EXPECT_FALSE(sp->IsCurve(99));
  EXPECT_EQ(sp->GetX(99), 6);  // past the end: the last point
  EXPECT_EQ(p.GetSubPath(1), nullptr);
}

TEST(State, PathsStopGrowingAtTheirPointLimit) {
  TvxPDPath p;
  p.MoveTo(0, 0);
  // The move supplies one point and kMaxPoints + 10 lines are offered, so without the cap the
  // count would pass the limit by 11.
  for (int64_t i = 0; i < TvxPDPath::kMaxPoints + 10; ++i) p.LineTo(static_cast<double>(i), 1);
  EXPECT_TRUE(p.IsTruncated());
  EXPECT_EQ(p.GetSubPath(0)->GetPointCount(), TvxPDPath::kMaxPoints);
  p.CurveTo(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(p.GetSubPath(0)->GetPointCount(), TvxPDPath::kMaxPoints);
  // Clear lifts the truncation, and a fresh two-point path is then counted normally.
  p.Clear();
  EXPECT_FALSE(p.IsTruncated());
  p.MoveTo(0, 0);
  p.LineTo(1, 1);
  EXPECT_EQ(p.GetSubPath(0)->GetPointCount(), 2);
}

TEST(State, NegativeBoxMovesNegativeY) {
  const TvxPDRect box(0, -900, 600, -100);
  TvxPDState s(0, 72, 72, &box);
  s.MoveTo(0, -50);
  EXPECT_EQ(s.GetPathY(), -150);
  s.CurveTo(0, -50, 0, -50, 0, -50);
  EXPECT_EQ(s.GetPathY(), -50);
  s.SetTextLinePosition(1, -10);
  EXPECT_EQ(s.GetTextLineY(), -110);
}

// Save hands the state to a new head that chains the old one. Restore brings the saved line width
// and matrix back but carries the head's path and current point over, so the path ends up with its
// third point (5, 6).
TEST(State, SaveRestoreKeepsPathAndPointButNothingElse) {
  auto s = TvxPDState::Create(0, 72, 72, nullptr);
  s->SetLineWidth(3);
  s->MoveTo(1, 2);
  s->LineTo(3, 4);
  s = TvxPDState::Save(std::move(s));
  EXPECT_EQ(s->GetSaveDepth(), 1);
  EXPECT_TRUE(s->IsPath());  // the path moved into the saved copy
  s->SetLineWidth(9);
  s->ConcatMatrix({2, 0, 0, 2, 0, 0});
  s->LineTo(5, 6);
  s = TvxPDState::Restore(std::move(s));
  EXPECT_EQ(s->GetSaveDepth(), 0);
  EXPECT_EQ(s->GetLineWidth(), 3);
  EXPECT_EQ(s->GetCTM().a, 1);
  EXPECT_EQ(s->GetPath().GetSubPath(0)->GetPointCount(), 3);
  EXPECT_EQ(s->GetPathX(), 5);
  // Nothing saved: Restore gives the same state back.
  TvxPDState* same = s.get();
  s = TvxPDState::Restore(std::move(s));
  EXPECT_EQ(s.get(), same);
  // A copy starts its own, empty chain; a copy for a form leaves the path behind.
  s->SetLineDash({3, 2}, 1);
  s = TvxPDState::Save(std::move(s));
  s->SetLineDash({5}, 0);
  auto copy = s->Copy();
  EXPECT_FALSE(copy->HasSavedState());
  EXPECT_EQ(copy->GetLineWidth(), 3);
  EXPECT_TRUE(copy->IsPath());
  EXPECT_EQ(copy->GetLineDash(), (TvxDashArray{5}));
  EXPECT_FALSE(s->Copy(false)->IsCurrentPoint());
  s = TvxPDState::Restore(std::move(s));
  EXPECT_EQ(s->GetLineDash(), (TvxDashArray{3, 2}));
  EXPECT_EQ(s->GetDashPhase(), 1);
}

TEST(State, DeepSaveChainsAreFreedWithoutRecursion) {
  auto s = TvxPDState::Create(0, 72, 72, nullptr);
  // Each Save nests the previous state one level deeper, which builds a chain 200000 long.
  for (int i = 0; i < 200000; ++i) s = TvxPDState::Save(std::move(s));
  EXPECT_EQ(s->GetSaveDepth(), 200000);
  s.reset();  // must not overflow the stack
}

// A new state fills in DeviceGray. Gray 0x8000 converts to red and blue of 0x8000, and a null
// stroke space reads as black.
TEST(State, ColoursStartGrayAndConvertToRGB) {
  TvxPDState s(0, 72, 72, nullptr);
  ASSERT_NE(s.GetFillColorSpace(), nullptr);
  EXPECT_EQ(s.GetFillColorSpace()->GetKind(), TvxColorSpaceKind::DeviceGray);
  TvxColorComponents c{};
  c[0] = 0x8000;
  s.SetFillColor(c);
  TvxRGB rgb{};
  s.GetFillRGB(rgb);
  EXPECT_EQ(rgb[0], 0x8000);
  EXPECT_EQ(rgb[2], 0x8000);
  s.SetStrokeColorSpace(nullptr);
  s.GetStrokeRGB(rgb);
  EXPECT_EQ(rgb, (TvxRGB{0, 0, 0}));
}

// A device that only records the names of the updates UpdateAll reaches.
class UpdateNames : public TvxPDExportDevice {
 public:
  std::vector<std::string> names;
// Each use defines an override that appends its own name, spelled by the stringizing operator.
#define VX_NAME(Op)               \
  void Op(TvxPDState*) override { \
    names.push_back(#Op);         \
  }
  VX_NAME(UpdateLineDash)
  VX_NAME(UpdateFlatness)
  VX_NAME(UpdateLineJoin)
  VX_NAME(UpdateLineCap)
  VX_NAME(UpdateMiterLimit)
  VX_NAME(UpdateLineWidth)
  VX_NAME(ReservedLineUpdate)
  VX_NAME(UpdateFillColorSpace)
  VX_NAME(UpdateStrokeColorSpace)
  VX_NAME(UpdateFillColor)
  VX_NAME(UpdateStrokeColor)
  VX_NAME(ReservedColorUpdate)
  VX_NAME(UpdateFillOpacity)
  VX_NAME(UpdateStrokeOpacity)
  VX_NAME(ReservedFillUpdate)
  VX_NAME(ReservedStrokeUpdate)
  VX_NAME(ReservedStateUpdate)
  VX_NAME(UpdateFont)
  VX_NAME(UpdateTextMatrix)
#undef VX_NAME
};

// Nineteen updates are overridden but only seventeen are expected: UpdateFont and UpdateTextMatrix
// are not reached. The fill colour comes before the stroke colour space, which differs from the
// declaration order.
TEST(Device, UpdateAllReachesTheSeventeenUpdatesInOrder) {
  UpdateNames d;
  d.UpdateAll(nullptr);
  const std::vector<std::string> want = {
      "UpdateLineDash",     "UpdateFlatness",         "UpdateLineJoin",     "UpdateLineCap",
      "UpdateMiterLimit",   "UpdateLineWidth",        "ReservedLineUpdate", "UpdateFillColorSpace",
      "UpdateFillColor",    "UpdateStrokeColorSpace", "UpdateStrokeColor",  "ReservedColorUpdate",
      "UpdateFillOpacity",  "UpdateStrokeOpacity",    "ReservedFillUpdate", "ReservedStrokeUpdate",
      "ReservedStateUpdate"};
  EXPECT_EQ(d.names, want);
}

TEST(Device, DefaultMatrixAndItsInverse) {
  TvxPDExportDevice d;
  EXPECT_FALSE(d.GetDefaultMatrix().has_value());
  d.SetDefaultMatrix({2, 0, 0, 4, 10, 20});
  double x, y;
  // With {2, 0, 0, 4, 10, 20}: x = 2 × 1 + 10 + 0.5 = 12.5. The other way: (12 - 10) / 2 = 1 and
  // (24 - 20) / 4 = 1.
  d.UserToDevice(1, 1, x, y);
  EXPECT_DOUBLE_EQ(x, 12.5);  // + 0.5, not truncated
  EXPECT_DOUBLE_EQ(y, 24.5);
  d.DeviceToUser(12, 24, x, y);
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
  d.SetDefaultMatrix({0, 0, 0, 0, 1, 1});  // singular: still succeeds
  d.DeviceToUser(3, 4, x, y);
  // A matrix with no inverse must still give finite coordinates.
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

}  // namespace
}  // namespace vx
