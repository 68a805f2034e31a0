/*
 * Checks the BMP encoder and decoder. Sample builds images at depths 1, 4, 8, 24 and 32; they are
 * encoded, their header-only encoding is compared with the start of the full file, and they are
 * decoded back unchanged. Truncated files and an oversized width must be refused. When python3 is
 * present, a separate script reads the header fields and the top-left pixel to confirm the layout.
 */
#include "engine/base/bmp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace vx {
namespace {

// Every byte of each row, up to Stride, gets (x*7 + y*13) mod 256. That includes any padding past
// the last pixel, and the test expects it back byte for byte. Depths up to 8 get a grey palette of
// 2^bpp entries; for 4 bpp, entry i is 0x010101 times i*17, so it runs from 0 to 0xFFFFFF.
BmpImage Sample(int bpp, int w, int h) {
  BmpImage img;
  img.width = w;
  img.height = h;
  img.bitsPerPixel = bpp;
  // The two resolutions differ, so an encoder that swapped x and y would fail the round trip.
  img.xPixelsPerMeter = 5907;
  img.yPixelsPerMeter = 11812;
  if (bpp <= 8)
    for (int i = 0; i < (1 << bpp); ++i)
      img.palette.push_back(0x010101u * (i * 255 / ((1 << bpp) - 1)));
  EXPECT_TRUE(img.Allocate());
  for (int y = 0; y < h; ++y)
    for (int64_t x = 0; x < img.Stride(); ++x) img.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  return img;
}

TEST(Bmp, RoundTripsEveryDepthAndKeepsRowOrder) {
  for (int bpp : {1, 4, 8, 24, 32}) {
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {17, 9}, {100, 50}}) {
      SCOPED_TRACE(::testing::Message() << bpp << " bpp " << w << "x" << h);
      const BmpImage img = Sample(bpp, w, h);
      const Bytes file = EncodeBmp(img);
      // 54 header bytes, 4 bytes per palette entry, then the rows. For 24 bpp at 3x2, the rows
      // take 12 bytes each, so the file is 54 + 0 + 24 = 78 bytes.
      EXPECT_EQ(file.size(), 54 + img.palette.size() * 4 + img.Stride() * h);
      // The header alone is the file up to the rows, and needs no pixels.
      BmpImage shape = img;
      shape.pixels.clear();
      const Bytes header = EncodeBmpHeader(shape);
      EXPECT_EQ(header.size(), 54 + img.palette.size() * 4);
      // The header must be exactly the file's prefix, so a writer can emit it first and stream the
      // rows after.
      EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
      const auto back = DecodeBmp(file.data(), file.size());
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->pixels, img.pixels);
      EXPECT_EQ(back->palette, img.palette);
      EXPECT_EQ(back->xPixelsPerMeter, 5907);
      EXPECT_EQ(back->yPixelsPerMeter, 11812);
    }
  }
}

TEST(Bmp, RefusesDamagedFiles) {
  const Bytes file = EncodeBmp(Sample(24, 10, 10));
  // The cuts cover an empty input, part of the signature, a header one byte short, a header with
  // no rows, and a single missing pixel byte.
  for (size_t cut : {size_t{0}, size_t{2}, size_t{53}, size_t{54}, file.size() - 1}) {
    EXPECT_FALSE(DecodeBmp(file.data(), cut).has_value()) << cut;
  }
  Bytes huge = file;
  // The width is stored little-endian at offset 18 in the info header.
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;  // width 2^31-1
  EXPECT_FALSE(DecodeBmp(huge.data(), huge.size()).has_value());
}

// An independent reader agrees on the header fields and the pixels.
TEST(Bmp, PythonReadsTheHeaderAndPixels) {
  if (!vxtest::HaveTool("python3")) GTEST_SKIP();
  BmpImage img = Sample(24, 3, 2);
  img.Row(0)[0] = 10, img.Row(0)[1] = 20, img.Row(0)[2] = 30;  // top-left pixel B,G,R
  vxtest::TempDir dir;
  vxtest::WriteFile(dir.File("a.bmp"), EncodeBmp(img));
  std::string out;
  // The script takes the stride as (width*bpp+31)//32*4, which gives 12 for 3 pixels at 24 bpp.
  // Rows are stored bottom-up, so image row 0 is the last row in the file, found at offset +
  // stride*(height-1).
  ASSERT_EQ(vxtest::RunCommand(
                "python3 -c \"import struct,sys;d=open(sys.argv[1],'rb').read();"
                "f=struct.unpack('<2sIHHI',d[:14]);h=struct.unpack('<IiiHHIIiiII',d[14:54]);"
                "stride=(h[1]*h[4]+31)//32*4;top=d[f[4]+stride*(h[2]-1):][:3];"
                "print(f[0].decode(),f[1]==len(d),h[1],h[2],h[4],h[7],h[8],list(top))\" " +
                    dir.File("a.bmp"),
                &out),
            0);
  // The fields printed are signature, whether the size field equals the file length, width,
  // height, depth, the two resolutions, and the first three bytes of the top row.
  EXPECT_EQ(out, "BM True 3 2 24 5907 11812 [10, 20, 30]\n");
}

}  // namespace
}  // namespace vx
