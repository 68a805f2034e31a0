#include "engine/render/image_color_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/render/color_space.h"

namespace {

// A CMYK row converted whole (eight pixels at a time where the processor can) gives each pixel
// what it gives alone, at 8 and 4 bits (whose samples carry bits above the depth, masked off),
// with runs of one colour and lengths that leave a part group.
TEST(ImageColorMapTest, CmykRowsConvertAsTheirPixelsDoOneByOne) {
  const vx::TvxColorSpaceRef cmyk = vx::DeviceCMYKSpace();
  std::mt19937 random(7);
  for (const int bits : {8, 4}) {
    vx::TvxPDImageColorMap map(bits, cmyk.get(), nullptr);
    for (const int width : {1, 7, 8, 9, 67}) {
      std::vector<uint8_t> row(size_t(width) * 4);
      for (uint8_t& sample : row) sample = static_cast<uint8_t>(random());
      // A run of one colour across a group of eight, then a group like the one before it.
      if (width >= 67) {
        for (int x = 9; x < 40; ++x) std::memcpy(&row[size_t(x) * 4], &row[36], 4);
      }
      std::vector<uint8_t> whole(size_t(width) * 4);
      map.ConvertRow(row.data(), width, whole.data());
      for (int x = 0; x < width; ++x) {
        uint8_t alone[4];
        map.ConvertRow(&row[size_t(x) * 4], 1, alone);
        ASSERT_EQ(0, std::memcmp(alone, &whole[size_t(x) * 4], 4))
            << bits << " bits, width " << width << ", pixel " << x;
      }
    }
  }
}

}  // namespace
