// How far apart two bitmaps of one page are: banded playback may differ from the whole page by
// a level or two of antialiasing, never more.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/graphics/bitmap.h"

namespace vxtest {

// The levels banded playback may differ by in any channel of any pixel.
constexpr int kBandBound = 2;

struct PixelDifference {
  int largest = 0;     // of any channel of any pixel; 256 when the sizes differ
  int x = -1, y = -1;  // the first pixel that differs by that much
};

inline PixelDifference LargestDifference(const vx::gfx::Bitmap& a, const vx::gfx::Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return {256, -1, -1};
  PixelDifference d;
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t *ra = a.Row(y), *rb = b.Row(y);
    for (int x = 0; x < a.Width() * 4; ++x) {
      const int v = std::abs(ra[x] - rb[x]);
      if (v > d.largest) d = {v, x / 4, y};
    }
  }
  return d;
}

// For EXPECT_PRED_FORMAT2: `banded` within kBandBound of `whole`.
inline ::testing::AssertionResult WithinBandBound(const char* wholeText, const char* bandedText,
                                                  const vx::gfx::Bitmap& whole,
                                                  const vx::gfx::Bitmap& banded) {
  const PixelDifference d = LargestDifference(whole, banded);
  if (d.largest <= kBandBound) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bandedText << " differs from " << wholeText << " by "
                                       << d.largest << " levels at (" << d.x << ", " << d.y << ")";
}

}  // namespace vxtest
