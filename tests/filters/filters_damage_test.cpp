/*
 * Feeds each decoder damaged copies of valid encoded data: one to three bit flips, sometimes a
 * truncation, and for Flate also random noise after a zlib header. Each decoder must give the same
 * bytes in different read modes and again after Reset, must keep returning -1 at the end, and must
 * not crash. The last test checks that an invalid zlib level raises a compression error.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "engine/base/exceptions.h"
#include "engine/filters/ascii85.h"
#include "engine/filters/ascii_hex.h"
#include "engine/filters/flate_encode.h"
#include "engine/filters/flate_stream.h"
#include "engine/filters/lzw.h"
#include "engine/filters/run_length.h"
#include "support/filter_fixtures.h"

namespace vx {
namespace {

using vxtest::BytesStream;
using vxtest::ReadWith;

// About six draws in ten append a line of content-stream text and two in ten append a run of up to
// 199 copies of one byte. The rest append up to 49 random bytes. The result is cut to exactly n.
Bytes Sample(size_t n, std::mt19937& rng) {
  Bytes b;
  while (b.size() < n) {
    const unsigned r = rng() % 10;
    if (r < 6) {
      for (const char* w = "BT /F1 12 Tf (text) Tj ET\n"; *w; ++w) b.push_back(*w);
    } else if (r < 8) {
      b.insert(b.end(), rng() % 200, static_cast<uint8_t>(rng()));
    } else {
      for (int i = rng() % 50; i; --i) b.push_back(static_cast<uint8_t>(rng()));
    }
  }
  b.resize(n);
  return b;
}

Bytes Flip(Bytes b, std::mt19937& rng) {
  // Flips one to three single bits at random positions and leaves empty input unchanged.
  for (int i = 1 + rng() % 3; i && !b.empty(); --i) b[rng() % b.size()] ^= 1 << (rng() % 8);
  return b;
}

// Damaged data of every filter: each read mode gives the same bytes, the end stays the end, a
// second read after Reset repeats the first, and nothing crashes (the tests run sanitized).
template <class Make>
void Hammer(const Bytes& good, int rounds, unsigned seed, Make make) {
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    Bytes data = Flip(good, rng);
    // Every fourth round also truncates the data to a random length between 0 and its full size.
    if (round % 4 == 3) data.resize(rng() % (data.size() + 1));
    auto s = make(BytesStream(data), round);
    s->Reset();
    const Bytes first = ReadWith(*s, round % vxtest::kReadModes);
    ASSERT_EQ(s->GetChar(), -1);
    ASSERT_EQ(s->LookChar(), -1);
    s->Reset();
    // The second read uses the next read mode, so matching the first read shows that the read mode
    // does not change the result.
    ASSERT_EQ(ReadWith(*s, (round + 1) % vxtest::kReadModes), first) << round;
  }
}

TEST(FilterDamage, FlippedBitsNeverCrashOrDisagree) {
  std::mt19937 rng(1);
  const Bytes text = Sample(3000, rng);
  for (int level : {1, 6, 9}) {
    Hammer(TvxFlateEncode::Compress(text.data(), text.size(), level), 120, level,
           [](StreamRef src, int round) {
             // Every third round through a predictor with odd sizes.
             const int predictor = round % 3 == 0 ? 10 + round % 6 : round % 3 == 1 ? 2 : 1;
             // Columns cycle through 1 to 37, colors through 1 to 4, and bits per component
             // through 1, 2, 4, 8 and 16.
             return MakeRef<TvxFlateStream>(std::move(src), predictor, 1 + round % 37,
                                            1 + round % 4, 1 << (round % 5));
           });
  }
  // Fixed Huffman codes.
  Bytes fixed(compressBound(text.size()));
  z_stream z{};
  // Z_FIXED makes deflate use only the fixed Huffman codes.
  deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_FIXED);
  z.next_in = const_cast<Bytef*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = fixed.data();
  z.avail_out = static_cast<uInt>(fixed.size());
  deflate(&z, Z_FINISH);
  fixed.resize(z.total_out);
  deflateEnd(&z);
  Hammer(fixed, 120, 7, [](StreamRef src, int) { return MakeRef<TvxFlateStream>(std::move(src)); });

  // Pure noise after a good header.
  for (int i = 0; i < 200; ++i) {
    Bytes noise = {0x78, 0x9C};
    // Appends up to 399 random bytes. Only agreement across Reset is checked here.
    for (int n = rng() % 400; n; --n) noise.push_back(static_cast<uint8_t>(rng()));
    TvxFlateStream s(BytesStream(noise));
    s.Reset();
    const Bytes first = ReadWith(s, i % vxtest::kReadModes);
    s.Reset();
    ASSERT_EQ(ReadWith(s, 1), first);
  }
}

TEST(FilterDamage, OtherFiltersSurviveDamage) {
  std::mt19937 rng(2);
  const Bytes text = Sample(3000, rng);
  // LZW: tiffcp's strip with flipped bits, with and without the predictor.
  Hammer(vxtest::FilterFixture("tiff_rgb8_lzw.bin"), 100, 3, [](StreamRef src, int round) {
    return MakeRef<TvxLZWStream>(std::move(src), round % 2 ? 2 : 1, 70, 3, 8, round % 3 ? 1 : 0);
  });
  Hammer(TvxRunLengthEncode::Encode(text.data(), text.size()), 100, 4,
         [](StreamRef src, int) { return MakeRef<TvxRunLengthStream>(std::move(src)); });
  // Only the first 500 bytes are hex-encoded.
  const std::string hex = TvxASCIIHexEncode::Encode(text.data(), 500);
  Hammer(Bytes(hex.begin(), hex.end()), 100, 5,
         [](StreamRef src, int) { return MakeRef<TvxASCIIHexStream>(std::move(src)); });
  const std::string a85 = TvxASCII85Encode::Encode(text.data(), text.size());
  Hammer(Bytes(a85.begin(), a85.end()), 100, 6,
         [](StreamRef src, int) { return MakeRef<TvxASCII85Stream>(std::move(src)); });
}

TEST(FilterDamage, ZlibFailuresRaiseCompressionError) {
  const uint8_t byte = 1;
  try {
    // 42 is outside zlib's range of compression levels.
    TvxFlateEncode::Compress(&byte, 1, 42);
    FAIL() << "no exception";
  } catch (const ExCompressionError& e) {
    // rfind from position 0 tests only that the message starts with the prefix.
    EXPECT_EQ(e.Message().rfind("Compression error ", 0), 0u) << e.Message();
  }
}

}  // namespace
}  // namespace vx
