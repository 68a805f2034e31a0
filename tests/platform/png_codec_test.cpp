// The PNG data of stored images: read back exactly by our reader and by cairo's (libpng), in the
// smallest colour type that holds the pixels, and damaged data never read past its end.
#include "platform/graphics/png_codec.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/temp_dir.h"

using namespace vx::gfx;

namespace {

std::vector<uint32_t> Pixels(int w, int h, uint32_t alphaMask, bool grey) {
  std::mt19937 rng(uint32_t(w * 31 + h));
  std::vector<uint32_t> px(size_t(w) * h);
  for (size_t i = 0; i < px.size(); ++i) {
    const uint32_t v = rng();
    const uint32_t rgb = grey ? (v & 0xFF) * 0x010101u : v & 0xFFFFFF;
    // A smooth part and a noisy part, so that every row filter gets chosen somewhere.
    const uint32_t smooth = grey ? uint32_t(i & 0xFF) * 0x010101u : uint32_t(i * 0x010203u);
    px[i] =
        (i % size_t(w) < size_t(w) / 2 ? smooth & 0xFFFFFF : rgb) | ((v | alphaMask) & 0xFF000000u);
  }
  return px;
}

struct Case {
  const char* name;
  int w, h;
  uint32_t alphaMask;  // 0xFF000000: opaque
  bool grey;
  uint8_t colorType;  // what the file must declare
};
const Case kCases[] = {{"rgb", 37, 21, 0xFF000000u, false, 2},
                       {"grey", 16, 9, 0xFF000000u, true, 0},
                       {"rgba", 23, 40, 0, false, 6},
                       {"one pixel", 1, 1, 0xFF000000u, false, 2},
                       {"wide", 2000, 3, 0, false, 6}};

TEST(PngCodec, RoundTripsExactlyInTheSmallestColourType) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> px = Pixels(c.w, c.h, c.alphaMask, c.grey);
    const vx::Bytes png = EncodePng(px.data(), c.w, c.h);
    ASSERT_TRUE(IsPng(png.data(), png.size()));
    EXPECT_EQ(png[25], c.colorType);  // IHDR's colour type
    PngPixels back;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), back));
    EXPECT_EQ(back.width, c.w);
    EXPECT_EQ(back.height, c.h);
    EXPECT_EQ(back.hasAlpha, c.alphaMask == 0);
    EXPECT_EQ(back.pixels, px);
  }
}

// libpng (through cairo) reads the files as we wrote them. cairo premultiplies, so opaque
// pixels compare exactly and translucent ones within rounding.
TEST(PngCodec, AnotherReaderSeesTheSamePixels) {
  vxtest::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> px = Pixels(c.w, c.h, c.alphaMask, c.grey);
    const vx::Bytes png = EncodePng(px.data(), c.w, c.h);
    const std::string path = dir.File("t.png");
    vxtest::WriteFile(path, std::vector<unsigned char>(png.begin(), png.end()));
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(s), c.w);
    ASSERT_EQ(cairo_image_surface_get_height(s), c.h);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int worst = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        uint32_t got;
        std::memcpy(&got, data + size_t(y) * stride + size_t(x) * 4, 4);
        const uint32_t want = px[size_t(y) * c.w + x], a = want >> 24;
        if ((got >> 24) != a) worst = 255;
        for (int shift : {0, 8, 16}) {
          const int premultiplied = int((((want >> shift) & 0xFF) * a + 127) / 255);
          worst = std::max(worst, std::abs(int((got >> shift) & 0xFF) - premultiplied));
        }
      }
    cairo_surface_destroy(s);
    EXPECT_LE(worst, 1);
  }
}

// Cut, changed or lying data is refused or read within its bounds (the sanitizers watch), and a
// header promising more pixels than the data could inflate to is refused before any allocation.
TEST(PngCodec, DamagedDataIsRefusedOrReadWithinBounds) {
  const std::vector<uint32_t> px = Pixels(40, 30, 0, false);
  const vx::Bytes good = EncodePng(px.data(), 40, 30);
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    vx::Bytes bad = good;
    if (round % 3 == 0) {
      bad.resize(rng() % bad.size());
    } else {
      for (int k = 0; k < 1 + round % 5; ++k) bad[rng() % bad.size()] = uint8_t(rng());
    }
    PngPixels out;
    if (DecodePng(bad.data(), bad.size(), out)) {
      EXPECT_EQ(out.pixels.size(), size_t(out.width) * out.height);
    }
  }
  vx::Bytes huge = good;
  const uint8_t side[4] = {0, 0, 0x40, 0};  // 16384 x 16384 from a few kilobytes
  std::memcpy(&huge[16], side, 4);
  std::memcpy(&huge[20], side, 4);
  PngPixels out;
  EXPECT_FALSE(DecodePng(huge.data(), huge.size(), out));
  EXPECT_TRUE(out.pixels.empty());
}

}  // namespace
