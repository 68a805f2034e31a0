// TIFF pages whose strips are encoded on several threads are the files libtiff writes row by
// row, byte for byte.
#include "platform/graphics/tiff_strips.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/image_writers.h"
#include "platform/graphics/tiff_handles.h"
#include "support/temp_dir.h"

using namespace vx::gfx;

namespace {

// Premultiplied pixels, opaque and translucent, noisy in places (LZW's table fills and is
// cleared) and flat in others (long codes).
Bitmap SamplePixels(int width, int height, uint32_t seed) {
  Bitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap.Data() + bitmap.Stride() * y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t noise = seed >> 8;
      const bool flat = (x / 64 + y / 16) % 3 == 0;
      const uint32_t a = flat ? 255 : (noise & 0x80 ? 255 : noise & 0xFF);
      const uint32_t r = flat ? 200 : (noise >> 8) % (a + 1);
      const uint32_t g = flat ? uint32_t(x) % (a + 1) : (noise >> 12) % (a + 1);
      const uint32_t b = flat ? 40 : (noise >> 4) % (a + 1);
      row[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return bitmap;
}

// The pages as libtiff writes them row by row, with the fields TiffWriter gives a page.
void WriteRowByRow(const std::vector<Bitmap>& pages, double dpi, const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  int number = 0;
  for (const Bitmap& page : pages) {
    SetRgbLzwFields(tif, page.Width(), page.Height());
    SetPageFields(tif, dpi, dpi, number++);
    std::vector<uint8_t> rgb(size_t(page.Width()) * 3);
    for (int y = 0; y < page.Height(); ++y) {
      const auto* src = reinterpret_cast<const uint32_t*>(page.Row(y));
      for (int x = 0; x < page.Width(); ++x) {
        const uint32_t p = src[x], white = 255 - (p >> 24);  // composed on white
        rgb[size_t(x) * 3] = uint8_t(((p >> 16) & 0xFF) + white);
        rgb[size_t(x) * 3 + 1] = uint8_t(((p >> 8) & 0xFF) + white);
        rgb[size_t(x) * 3 + 2] = uint8_t((p & 0xFF) + white);
      }
      ASSERT_GE(TIFFWriteScanline(tif, rgb.data(), uint32_t(y), 0), 0);
    }
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

std::vector<char> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(TiffStrips, PagesEncodedOnSeveralThreadsAreLibtiffsOwnFiles) {
  vxtest::TempDir dir;
  // One pixel; narrow pages of several rows a strip with a shorter last strip; pages of one
  // row a strip; a page of several batches of strips.
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {7, 3}, {300, 50}, {301, 2000}, {2900, 41}, {700, 1100}};
  uint32_t seed = 7;
  for (const auto& size : sizes) {
    const std::string what = std::to_string(size.width) + " x " + std::to_string(size.height);
    std::vector<Bitmap> pages;
    pages.push_back(SamplePixels(size.width, size.height, seed++));
    pages.push_back(SamplePixels(size.height, size.width, seed++));
    const std::string ours = dir.File("ours.tiff"), theirs = dir.File("theirs.tiff");
    {
      TiffWriter writer(ours);
      for (const Bitmap& page : pages) writer.AddPage(page, 300, 300);
      writer.Close();
    }
    WriteRowByRow(pages, 300, theirs);
    const std::vector<char> a = Contents(ours), b = Contents(theirs);
    EXPECT_GT(a.size(), 8u) << what;
    EXPECT_TRUE(a == b) << what << ": " << a.size() << " bytes against " << b.size();
  }
}

TEST(TiffStrips, AStripIsEncodedAfreshEachTime) {
  // The same rows encoded after other rows give the same bytes: no code carries over.
  const int width = 50, rows = 4;
  const Bitmap first = SamplePixels(width, rows, 1), second = SamplePixels(width, rows, 2);
  const auto rgbOf = [&](const Bitmap& b) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = b.Row(y) + x * 4;
        rgb.insert(rgb.end(), {p[2], p[1], p[0]});
      }
    return rgb;
  };
  TiffStripEncoder encoder(width, rows);
  const std::vector<uint8_t> once = encoder.Encode(rgbOf(first).data());
  encoder.Encode(rgbOf(second).data());
  EXPECT_EQ(encoder.Encode(rgbOf(first).data()), once);
  TiffStripEncoder fresh(width, rows);
  EXPECT_EQ(fresh.Encode(rgbOf(first).data()), once);
}
