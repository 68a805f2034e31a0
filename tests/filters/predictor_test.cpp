/*
 * Tests how a flate stream undoes PNG and TIFF predictors on decompressed rows. Compress makes
 * zlib data with zlib's compress, and Predicted wraps it in a TvxFlateStream with Predictor,
 * Columns, Colors and BitsPerComponent, resets it and reads it back with one of the fixture read
 * modes. Fixture cases run through CheckCases with PredictedStage; the hand-made tests cover the
 * PNG row tags, short final rows, sizes that switch prediction off, an oversize row, TIFF
 * differencing at many depths checked against the reference TiffUndo, and restarting after Reset.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "engine/base/exceptions.h"
#include "engine/filters/flate_decode.h"
#include "engine/filters/flate_stream.h"
#include "support/filter_fixtures.h"

namespace vx {
namespace {

using vxtest::BytesStream;
using vxtest::ReadWith;

// The buffer starts at compressBound so compress cannot run out of room, then shrinks to the size
// compress wrote; a failing compress is recorded by EXPECT_EQ but the buffer is still returned.
Bytes Compress(const Bytes& raw) {
  Bytes out(compressBound(raw.size()));
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(compress(out.data(), &size, raw.data(), raw.size()), Z_OK);
  out.resize(size);
  return out;
}

// mode picks how ReadWith pulls bytes; Reset must come before the first read.
Bytes Predicted(const Bytes& rows, int predictor, int columns, int colors, int bpc, int mode = 0) {
  TvxFlateStream s(BytesStream(Compress(rows)), predictor, columns, colors, bpc);
  s.Reset();
  return ReadWith(s, mode);
}

// The stage a case's numbers describe: Predictor, Columns, Colors, BitsPerComponent.
RefPtr<TvxFilterStream> PredictedStage(const vxtest::FilterCase& c, StreamRef src) {
  return MakeRef<TvxFlateStream>(src, c.numbers[0], c.numbers[1], c.numbers[2], c.numbers[3]);
}

TEST(StreamPredictor, PngRowsFromImageMagick) {
  vxtest::CheckCases("png", 6, PredictedStage);
}

TEST(StreamPredictor, TiffDeflateStripsFromTiffcp) {
  vxtest::CheckCases("flate", 4, PredictedStage);
}

// Each PNG row is a tag byte then the row's data bytes; in the first case tag 2 (Up) adds the row
// above, so {1,1,1,1} under {1,2,3,4} becomes {2,3,4,5}.
TEST(StreamPredictor, PngRowTypes) {
  // Up over two rows: the first is undone against a row of zeros.
  EXPECT_EQ(Predicted({2, 1, 2, 3, 4, 2, 1, 1, 1, 1}, 12, 4, 1, 8),
            (Bytes{1, 2, 3, 4, 2, 3, 4, 5}));
  // Predictor 10 rows carry a tag too; tags of 5 and above copy the row.
  EXPECT_EQ(Predicted({0, 9, 8, 1, 1, 1, 7, 1, 1, 200, 5, 5}, 10, 2, 1, 8),
            (Bytes{9, 8, 1, 2, 1, 1, 5, 5}));
  // Sub with two-byte pixels, Average and Paeth on a second row.
  EXPECT_EQ(Predicted({1, 10, 20, 1, 1, 3, 1, 2, 2, 4}, 11, 2, 2, 8),
            (Bytes{10, 20, 11, 21, 6, 12, 10, 20}));
  // Predictor 15 reads each row's own tag; tag 4 (Paeth) with {10,20} above gives 1 + 10 = 11,
  // then p = 11 + 20 − 10 = 21 is nearest to up, so 1 + 20 = 21.
  EXPECT_EQ(Predicted({0, 10, 20, 4, 1, 1}, 15, 2, 1, 8), (Bytes{10, 20, 11, 21}));
  // A row cut short by the end of the data is not delivered.
  EXPECT_EQ(Predicted({0, 1, 2, 3, 0, 4, 5}, 15, 3, 1, 8), (Bytes{1, 2, 3}));
  // A lone trailing tag byte starts a row with no data bytes, and that row is dropped too.
  EXPECT_EQ(Predicted({0, 1, 2, 3, 0}, 15, 3, 1, 8), (Bytes{1, 2, 3}));
}

// Zero, negative or huge Columns, Colors or bpc leave the stream without a predictor, so the
// decompressed bytes come out unchanged, tag byte included.
TEST(StreamPredictor, InvalidSizesDeliverTheDataAsItIs) {
  const Bytes rows = {2, 1, 2, 3};
  for (auto [columns, colors, bpc] :
       {std::tuple{0, 1, 8}, {1, 0, 8}, {1, 1, 0}, {-5, 1, 8}, {1, 1 << 30, 8}, {1 << 30, 1, 8}}) {
    TvxFlateStream s(BytesStream(Compress(rows)), 15, columns, colors, bpc);
    EXPECT_FALSE(static_cast<TvxFlateDecode*>(s.Decoder())->HasPredictor());
    s.Reset();
    EXPECT_EQ(ReadWith(s, 0), rows);
  }
}

// One 8-bit colour over 70 << 20 columns makes a 70 MiB row; the error comes at Reset, not at
// construction.
TEST(StreamPredictor, RowsAbove64MiBFailLikeAnAllocation) {
  TvxFlateStream s(BytesStream(Compress({0, 1})), 12, 70 << 20, 1, 8);
  EXPECT_THROW(s.Reset(), ExOutofMemory);
}

// Reference TIFF differencing: sample k adds sample k - colors, modulo 2^bpc.
Bytes TiffUndo(const Bytes& rows, int columns, int colors, int bpc) {
  // Row size rounds bits up to whole bytes in 64 bits; 7 columns of 3 colours at 5 bits is 105
  // bits, so 14 bytes.
  const int64_t rowBytes = (int64_t{columns} * colors * bpc + 7) / 8;
  Bytes out = rows;
  // A trailing partial row is dropped.
  const int64_t fullRows = static_cast<int64_t>(rows.size()) / rowBytes;
  out.resize(fullRows * rowBytes);
  // Bit i counts from the most significant bit of byte 0.
  auto bit = [](const uint8_t* p, int64_t i) { return (p[i / 8] >> (7 - i % 8)) & 1; };
  for (int64_t r = 0; r < fullRows; ++r) {
    uint8_t* row = out.data() + r * rowBytes;
    // Samples below index colors have nothing to their left and stay as they are.
    for (int64_t k = colors; k < int64_t{columns} * colors; ++k) {
      unsigned __int128 a = 0, b = 0;
      for (int j = 0; j < bpc; ++j) {
        a = a << 1 | bit(row, k * bpc + j);
        // b reads the sample colors positions back after it has already been undone, because k
        // runs forward, so the sums build up along the row.
        b = b << 1 | bit(row, (k - colors) * bpc + j);
      }
      unsigned __int128 sum = a + b;
      // The sum is written back from the sample's lowest bit upward and only bpc bits are stored,
      // which drops the carry and gives the wraparound modulo 2^bpc.
      for (int j = bpc - 1; j >= 0; --j, sum >>= 1) {
        const int64_t i = k * bpc + j;
        row[i / 8] = static_cast<uint8_t>((row[i / 8] & ~(0x80 >> (i % 8))) |
                                          (static_cast<int>(sum & 1) << (7 - i % 8)));
      }
    }
  }
  return out;
}

// With 8-bit samples each byte adds the undone byte three positions back: the third pixel
// {250,0,0} plus {2,3,4} gives {252,3,4}.
TEST(StreamPredictor, TiffDifferencingAtEveryDepth) {
  // Bytes three positions to the left with three 8-bit colours.
  EXPECT_EQ(Predicted({1, 2, 3, 1, 1, 1, 250, 0, 0}, 2, 3, 3, 8),
            (Bytes{1, 2, 3, 2, 3, 4, 252, 3, 4}));
  std::mt19937 rng(11);
  // Depths cover sub-byte widths, odd widths, whole bytes and samples wider than 64 bits.
  for (int bpc : {1, 2, 3, 4, 5, 7, 12, 16, 24, 31, 32, 33, 40, 64, 100}) {
    for (int colors : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "bpc " << bpc << " colors " << colors);
      const int columns = 7;
      const int rowBytes = (columns * colors * bpc + 7) / 8;
      Bytes rows(rowBytes * 3);
      for (auto& b : rows) b = static_cast<uint8_t>(rng());
      EXPECT_EQ(Predicted(rows, 2, columns, colors, bpc), TiffUndo(rows, columns, colors, bpc));
      // The partly filled last byte keeps the low bits it came with.
      const Bytes got = Predicted(rows, 2, columns, colors, bpc, 1);
      ASSERT_EQ(got.size(), rows.size());
      // Spare bits are the unused low bits of each row's last byte; bpc 3 with one colour gives 24
      // − 21 = 3, so mask 7, and byte-aligned rows give mask 0.
      const int spare = rowBytes * 8 - columns * colors * bpc;
      const int mask = (1 << spare) - 1;
      for (int r = 0; r < 3; ++r)
        EXPECT_EQ(got[r * rowBytes + rowBytes - 1] & mask,
                  rows[r * rowBytes + rowBytes - 1] & mask);
    }
  }
}

TEST(StreamPredictor, ResetStartsTheRowsOver) {
  Bytes rows;
  for (int i = 0; i < 300; ++i)
    rows.push_back(static_cast<uint8_t>(i % 5 == 0 ? (i / 5) % 5 : i * 7));
  // Predictor 14 with 4 columns makes 5-byte rows: the 300 bytes are 60 rows and 240 data bytes,
  // with tags cycling through 0 to 4.
  TvxFlateStream s(BytesStream(Compress(rows)), 14, 4, 1, 8);
  s.Reset();
  const Bytes first = ReadWith(s, 0);
  EXPECT_EQ(first.size(), 240u);
  // Every read mode after another Reset must give the same bytes, so Reset has to start both
  // decompression and the row state over.
  for (int mode = 0; mode < vxtest::kReadModes; ++mode) {
    s.Reset();
    EXPECT_EQ(ReadWith(s, mode), first);
  }
}

}  // namespace
}  // namespace vx
