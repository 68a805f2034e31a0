/*
 * Feeds in-memory Netpbm images of every kind to TPPMGraphic::LoadNetpbm and checks the resulting
 * BmpImage's size, depth, palette and raster bytes, or the exception and message for each
 * malformed or truncated input. A second test drives TColorManager's gray palette builder through
 * several sample depths and checks its setters' error messages. A third reads a raster longer than
 * the reader's buffer, with trailing bytes after it. Each load case gets a fresh TMemoryStream and
 * TPPMGraphic, and a successful load must leave the stream exactly at the image's end.
 */
#include "engine/base/netpbm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/color_manager.h"
#include "engine/base/platform_stream.h"

namespace vx {
namespace {

using namespace std::string_literals;

// The two 24-bit values the bitmap cases expect in their two-entry palettes, compared as plain
// vectors.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// One table row: the input bytes, the flag passed to LoadNetpbm, and either the expected error
// message or the expected geometry and content. When error is set, the remaining fields keep their
// defaults and are ignored. An empty rows vector means the load must succeed with no pixels.
struct LoadCase {
  const char* name;
  std::string data;
  bool minimumIsWhite;
  const char* error;  // the message expected, or null
  int32_t width = 0, height = 0;
  int bitsPerPixel = 0;
  std::vector<uint32_t> palette = {};           // checked when not empty
  std::vector<std::vector<uint8_t>> rows = {};  // the used bytes of each scan line
};

// Byte i is i * 7 truncated to 8 bits, so Gray(6) gives 0, 7, 14, 21, 28, 35: the two rows the raw
// gray case expects.
std::string Gray(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 7));
  return s;
}

TEST(Netpbm, ReadsEveryKindWithCommentsPartialBytesAndTruncations) {
  // Only these two messages occur. Running out of data anywhere, including a 100000 by 100000
  // header whose raster is three bytes long and a width too large for 31 bits, gives the read
  // error. A wrong magic, or a comment before it, gives the format error.
  const char* readError = TPPMGraphic::kStreamReadError;
  const char* formatError = TPPMGraphic::kInvalidFormat;
  // Raw bitmap rows are padded to whole bytes, so width 10 takes two bytes per row, and the top
  // two bits of 0xC0 are the row's last two pixels. minimumIsWhite only swaps the two palette
  // entries. In the text bitmap, 1 0 1 1 0 0 0 3 traces to 1011 0001 = 0xB1. Text gray keeps
  // numbers as bytes without scaling by the maximum, so 300 becomes 300 - 256 = 44. Colour samples
  // are reversed per pixel, so 1 2 3 is stored as 3 2 1.
  const std::vector<LoadCase> cases = {
      {"raw bitmap",
       "P4\n10 2\n\xB1\xC0\x00\x40"s,
       true,
       nullptr,
       10,
       2,
       1,
       {kWhite, kBlack},
       {{0xB1, 0xC0}, {0x00, 0x40}}},
      {"raw bitmap, black first",
       "P4\n10 2\n\xB1\xC0\x00\x40"s,
       false,
       nullptr,
       10,
       2,
       1,
       {kBlack, kWhite},
       {{0xB1, 0xC0}, {0x00, 0x40}}},
      {"comment line before the width",
       "P4\n# made by hand\n10 2\n\xB1\xC0\x00\x40"s,
       true,
       nullptr,
       10,
       2,
       1,
       {kWhite, kBlack},
       {{0xB1, 0xC0}, {0x00, 0x40}}},
      {"comment on the magic line, CR LF",
       "P4 #x\r\n10\r\n2\n\xB1\xC0\x00\x40"s,
       true,
       nullptr,
       10,
       2,
       1,
       {kWhite, kBlack},
       {{0xB1, 0xC0}, {0x00, 0x40}}},
      {"header on one line",
       "P4 10 2\n\xB1\xC0\x00\x40"s,
       true,
       nullptr,
       10,
       2,
       1,
       {kWhite, kBlack},
       {{0xB1, 0xC0}, {0x00, 0x40}}},
      // Text bitmap: each number's lowest bit (3 counts as 1), a partial last byte at the top.
      {"text bitmap",
       "P1\n10 2\n1 0 1 1 0 0 0 3 1 1\n0 0 0 0 0 0 0 0 0 1\n",
       true,
       nullptr,
       10,
       2,
       1,
       {kWhite, kBlack},
       {{0xB1, 0xC0}, {0x00, 0x40}}},
      {"raw gray keeps black first",
       "P5\n3 2\n255\n" + Gray(6),
       true,
       nullptr,
       3,
       2,
       8,
       {},
       {{0, 7, 14}, {21, 28, 35}}},
      {"text gray, bytes as read",
       "P2\n# c\n3 1\n15\n0 128 300\n",
       false,
       nullptr,
       3,
       1,
       8,
       {},
       {{0, 128, 44}}},
      {"raw colour",
       "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06"s,
       false,
       nullptr,
       2,
       1,
       24,
       {},
       {{3, 2, 1, 6, 5, 4}}},
      {"text colour",
       "P3\n2 1\n255\n10 20 30 40 50 60\n",
       false,
       nullptr,
       2,
       1,
       24,
       {},
       {{30, 20, 10, 60, 50, 40}}},
      {"unknown kind", "P7\nWIDTH 2\n", false, nullptr, 0, 0, 24, {}, {}},
      {"no pixels", "P5\n0 5\n255\n", false, nullptr, 0, 0, 24, {}, {}},
      {"not netpbm", "X4\n1 1\n\x80", false, formatError},
      {"comment before the magic", "# c\nP4\n1 1\n\x80", false, formatError},
      {"empty", "", false, readError},
      {"ends in the magic", "P", false, readError},
      {"ends in the header", "P4\n10", false, readError},
      {"ends after the last header number", "P4\n10 2", false, readError},
      {"ends in a comment", "P4\n# c", false, readError},
      {"ends in the raster", "P4\n10 2\n\xB1\xC0\x00"s, false, readError},
      {"ends in text samples", "P1\n3 1\n1 0", false, readError},
      {"ends without the maximum", "P6\n1 1\n", false, readError},
      {"promises far more than it holds", "P6\n100000 100000\n255\n\x01\x02\x03", false, readError},
      {"width past 2^31", "P4\n99999999999999999999 1\n\x80", false, readError},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(c.data);
    TPPMGraphic graphic;
    // An error case must throw EInvalidGraphic with the exact message. ADD_FAILURE records a case
    // that loaded without throwing, and continue skips the success checks in either event.
    if (c.error) {
      try {
        graphic.LoadNetpbm(stream, c.minimumIsWhite);
        ADD_FAILURE() << "no exception";
      } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), c.error);
        // The reported class name must be the base name itself, not only a type the catch clause
        // accepts.
        EXPECT_STREQ(e.ClassName(), "EInvalidGraphic");
      }
      continue;
    }
    graphic.LoadNetpbm(stream, c.minimumIsWhite);
    const BmpImage& bmp = graphic.Bitmap();
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.height, c.height);
    // Cases without rows (unknown kind, zero width) still must report the table's 0 by 0 size and
    // no pixels.
    if (c.rows.empty()) {
      EXPECT_FALSE(graphic.HasPixels());
      continue;
    }
    EXPECT_EQ(bmp.bitsPerPixel, c.bitsPerPixel);
    // Gray and colour cases leave the palette empty, so only the bitmap palettes are compared.
    if (!c.palette.empty()) {
      EXPECT_EQ(bmp.palette, c.palette);
    }
    // Stops the case before c.rows could be indexed past its end.
    ASSERT_EQ(static_cast<size_t>(bmp.height), c.rows.size());
    for (int32_t y = 0; y < bmp.height; ++y) {
      // Only as many bytes as the expected row holds are compared, so the padding at the end of
      // each scan line is ignored.
      const std::vector<uint8_t> row(bmp.Row(y), bmp.Row(y) + c.rows[y].size());
      EXPECT_EQ(row, c.rows[y]) << "row " << y;
    }
    // None of the success inputs has bytes past the image, so the loader must have consumed all of
    // its input.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  }
}

TEST(Netpbm, GrayPalettesFollowTheSampleLayout) {
  // The 256-entry ramp with all three bytes of an entry equal: i * 0x010101, e.g. 128 gives
  // 0x808080.
  const std::vector<uint32_t> gray256 = [] {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 256; ++i) p.push_back(i * 0x010101u);
    return p;
  }();
  TColorManager m;
  EXPECT_EQ(m.MakeGrayPalette(false), gray256);  // 8 bits x 3 samples, capped at 8 bits
  // One sample of one bit gives two entries, and passing true reverses their order so the lowest
  // value maps to white.
  m.SetSamplesPerPixel(1);
  m.SetBitsPerSample(1);
  EXPECT_EQ(m.MakeGrayPalette(false), (std::vector<uint32_t>{kBlack, kWhite}));
  EXPECT_EQ(m.MakeGrayPalette(true), (std::vector<uint32_t>{kWhite, kBlack}));
  m.SetBitsPerSample(2);
  // Two bits give four entries with a step of 255 / 3 = 85 (0x55), listed here reversed: 255, 170,
  // 85, 0 per byte.
  EXPECT_EQ(m.MakeGrayPalette(true), (std::vector<uint32_t>{kWhite, 0xAAAAAA, 0x555555, kBlack}));
  m.SetBitsPerSample(3);  // step 255 div 7 = 36: the top entry is not white
  EXPECT_EQ(m.MakeGrayPalette(false).back(), 252u * 0x010101u);
  // Sixteen bits give the same 256-entry ramp as the default, not 65536 entries.
  m.SetBitsPerSample(16);
  EXPECT_EQ(m.MakeGrayPalette(false), gray256);

  // Zero, 17 and -1 are each refused with the message below. ADD_FAILURE names any value that was
  // accepted.
  for (int bad : {0, 17, -1}) {
    try {
      m.SetBitsPerSample(bad);
      ADD_FAILURE() << bad;
    } catch (const EColorConversionError& e) {
      EXPECT_EQ(e.Message(), "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.");
    }
  }
  // Counts 0 and 5 are refused, while 1 was accepted above.
  for (int bad : {0, 5}) {
    try {
      m.SetSamplesPerPixel(bad);
      ADD_FAILURE() << bad;
    } catch (const EColorConversionError& e) {
      EXPECT_EQ(e.Message(),
                "Sample count per pixel does not correspond to the given color scheme.");
    }
  }
}

// A raster longer than the reader's buffer, followed by bytes that are not part of it.
TEST(Netpbm, ReadsAcrossBufferRefillsAndStopsAtTheImageEnd) {
  // A P5 image of 100 by 60 one-byte samples: 6000 raster bytes, byte i being i mod 251 so each
  // offset is recognisable, followed by 7 bytes outside the image.
  std::string data = "P5\n100 60\n255\n";
  const size_t header = data.size();
  for (int i = 0; i < 6000; ++i) data.push_back(static_cast<char>(i % 251));
  data += "TRAILER";
  TMemoryStream stream(data);
  TPPMGraphic graphic;
  graphic.LoadNetpbm(stream, false);
  const BmpImage& bmp = graphic.Bitmap();
  ASSERT_TRUE(graphic.HasPixels());
  EXPECT_EQ(bmp.Row(40)[96], 4096 % 251);  // the first byte after the first refill
  // Row 59, column 99 is offset 59 * 100 + 99 = 5999, the last raster byte.
  EXPECT_EQ(bmp.Row(59)[99], 5999 % 251);
  // Although the reader fills a buffer, the stream must stand right after the raster, at header +
  // 6000, with TRAILER not consumed.
  EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(header + 6000));
  EXPECT_EQ(graphic.ImageProperties().bitsPerPixel, 8);
}

}  // namespace
}  // namespace vx
