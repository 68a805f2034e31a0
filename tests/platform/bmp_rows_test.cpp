// BMP rows of translucent pixels are composed on white, whatever the width (rows are converted
// several pixels at a time), and a streamed file equals the one encoded in memory.
#include <gtest/gtest.h>

#include <random>

#include "engine/base/bmp.h"
#include "platform/graphics/image_writers.h"
#include "support/temp_dir.h"

using namespace vx::gfx;

TEST(BmpRows, TranslucentPixelsComposeOnWhiteAtEveryWidth) {
  std::mt19937 random(7);
  for (int width = 1; width <= 41; ++width) {
    Bitmap b(width, 2);
    auto* px = reinterpret_cast<uint32_t*>(b.Data());
    for (int i = 0; i < width * 2; ++i) {
      const uint32_t a = random() % 256;
      // Premultiplied: no channel above alpha.
      const uint32_t r = a ? random() % (a + 1) : 0, g = a ? random() % (a + 1) : 0,
                     bl = a ? random() % (a + 1) : 0;
      px[i] = a << 24 | r << 16 | g << 8 | bl;
    }
    const vx::Bytes file = EncodeBitmapAsBmp(b, 24);
    const auto decoded = vx::DecodeBmp(file.data(), file.size());
    ASSERT_TRUE(decoded);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t p = px[y * width + x], white = 255 - (p >> 24);
        const uint8_t* d = decoded->Row(y) + x * 3;
        EXPECT_EQ(d[0], (p & 0xFF) + white) << width << " " << x;
        EXPECT_EQ(d[1], ((p >> 8) & 0xFF) + white);
        EXPECT_EQ(d[2], ((p >> 16) & 0xFF) + white);
      }
    vxtest::TempDir dir;
    for (int bits : {1, 8, 24, 32}) {
      SaveBmp(b, dir.File("s.bmp"), bits, 5907, 78741);
      const std::string saved = vxtest::ReadFile(dir.File("s.bmp"));
      const vx::Bytes encoded = EncodeBitmapAsBmp(b, bits, 5907, 78741);
      EXPECT_EQ(saved, std::string(encoded.begin(), encoded.end())) << bits;
    }
  }
}
