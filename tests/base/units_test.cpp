/*
 * Checks the global unit conversion table and the WideLeftStr and WideRightStr helpers. The table
 * is filled for 96 pixels per inch by default and refilled when SetScreenPixelsPerInch changes the
 * resolution.
 */
#include "engine/base/units.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Restores the default resolution whatever a test set.
struct ScreenPpiGuard {
  ~ScreenPpiGuard() { SetScreenPixelsPerInch(96); }
};

TEST(Units, DefaultTableIsFor96Dpi) {
  const TvxUnitConversionTable& t = UnitConversionTable();
  EXPECT_EQ(t.ScreenDPI, 96.0);
  EXPECT_DOUBLE_EQ(t.Factors[muPixels][0], 0.75);
  EXPECT_EQ(t.Factors[muPixels][3], 15.0);  // a fixed value, not 1440 / dpi
  EXPECT_DOUBLE_EQ(t.Factors[muPoints][0], 96.0 / 72);
  EXPECT_EQ(t.Factors[muInches][3], 1440.0);
  EXPECT_DOUBLE_EQ(t.Factors[muMM][1], 72 / 25.4);
  EXPECT_EQ(t.Factors[muTwips][1], 0.05);
  // 72 points make one inch, which is 96 pixels at 96 dpi.
  EXPECT_DOUBLE_EQ(static_cast<double>(PointsToPixels(72)), 96.0);
}

TEST(Units, ScreenResolutionRefillsTheTable) {
  ScreenPpiGuard guard;
  SetScreenPixelsPerInch(120);
  EXPECT_EQ(ScreenPixelsPerInch(), 120);
  EXPECT_DOUBLE_EQ(static_cast<double>(PointsToPixels(72)), 120.0);
  EXPECT_DOUBLE_EQ(UnitConversionTable().Factors[muInches][0], 120.0);
  SetScreenPixelsPerInch(0);  // nonsense falls back to the default
  EXPECT_EQ(ScreenPixelsPerInch(), 96);
}

TEST(Units, WideLeftAndRight) {
  EXPECT_EQ(WideLeftStr("1-5,7", 3), "1-5");
  EXPECT_EQ(WideRightStr("1-5,7", 2), ",7");
  EXPECT_EQ(WideLeftStr("ab", 9), "ab");
  EXPECT_EQ(WideRightStr("ab", 9), "ab");
  // A negative count gives an empty string, and a count past the length gives the whole string.
  // With bytes that are not valid UTF-8, the count goes by single bytes.
  EXPECT_EQ(WideLeftStr("ab", -1), "");
  EXPECT_EQ(WideRightStr("\x80\x81z", 2), "\x81z");
}

}  // namespace
}  // namespace vx
