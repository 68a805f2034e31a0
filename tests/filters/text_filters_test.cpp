/*
 * Tests the run-length, ASCII hex, ASCII85 and JPX filter stages. Each stage decodes shared
 * fixture cases and hand-made inputs in every read mode. The encoders must round-trip
 * deterministic noise through their own decoders. The last tests check that a missing source
 * raises on Reset and that stages share ownership of their source. The helpers wrap bytes in a
 * source stream, build a stage over it, then either reset and read it or encode it into a memory
 * stream.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/ascii85.h"
#include "engine/filters/ascii_hex.h"
#include "engine/filters/jpx_stream.h"
#include "engine/filters/run_length.h"
#include "support/filter_fixtures.h"

namespace vx {
namespace {

using vxtest::BytesStream;
using vxtest::ReadWith;

// Copies the string's characters byte for byte, so literals holding "\x.." escapes become raw test
// input.
Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Reset must come before reading. The mode picks one of the fixture's read strategies, and the
// loops over kReadModes check that the output never depends on it.
template <class Stream>
Bytes Decode(const Bytes& data, int mode = 0) {
  Stream s(BytesStream(data));
  s.Reset();
  return ReadWith(s, mode);
}

// Runs `encoder` (a stage over `data`) into a fresh memory stream and returns what it wrote.
template <class Stream>
Bytes EncodeWith(const Bytes& data, int64_t count) {
  Stream s(BytesStream(data));
  auto platform = std::make_shared<TMemoryStream>();
  auto dest = MakeRef<TvxMemoryStream>(platform, 0, 0, false);
  // The destination wraps the shared platform stream, so its bytes can still be read after the
  // stage is done writing.
  s.EncodeTo(dest.get(), count);
  return platform->Bytes();
}

// Fixed for a seed. About a quarter of the steps append up to 299 copies of one byte, and the rest
// append one byte that is zero about a third of the time. This gives the encoders both long runs
// and literals. The final resize trims the last run to exactly n.
Bytes Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    if (rng() % 4 == 0)
      b.insert(b.end(), rng() % 300, static_cast<uint8_t>(rng()));
    else
      b.push_back(static_cast<uint8_t>(rng() % 3 ? rng() : 0));
  }
  b.resize(n);
  return b;
}

template <class Stream>
void CheckFixtures(const std::string& kind, size_t count) {
  vxtest::CheckCases(kind, count, [](const vxtest::FilterCase&, StreamRef src) {
    return RefPtr<TvxFilterStream>(MakeRef<Stream>(src));
  });
}

TEST(RunLength, DecodesTiffcpPackBitsAndHandMadeRuns) {
  CheckFixtures<TvxRunLengthStream>("rl", 1);
  // In the first case, length byte 2 copies the next 3 bytes, 254 repeats the next byte 257-254=3
  // times, and 128 ends the data. Likewise {129, 9} yields 257-129=128 nines.
  const std::vector<std::pair<Bytes, Bytes>> cases = {
      {{2, 97, 98, 99, 254, 120, 128, 1, 1}, {97, 98, 99, 120, 120, 120}},
      {{128, 0, 1}, {}},
      {{}, {}},
      // Cut-off runs deliver only the bytes that are there.
      {{0, 5, 4, 1, 2}, {5, 1, 2}},
      {{0, 5, 200}, {5}},
      {{129}, {}},
      {{129, 9}, Bytes(128, 9)},
  };
  for (const auto& [in, out] : cases) {
    for (int mode = 0; mode < vxtest::kReadModes; ++mode)
      EXPECT_EQ(Decode<TvxRunLengthStream>(in, mode), out);
  }
}

TEST(RunLength, EncoderRoundTrips) {
  // "abc" is a literal run with header 2, "xxx" a repeat with header 254, and "d" a one-byte
  // literal with header 0.
  EXPECT_EQ(TvxRunLengthEncode::Encode(B("abcxxxd").data(), 7),
            (Bytes{2, 'a', 'b', 'c', 254, 'x', 0, 'd'}));
  for (size_t n : {0, 1, 2, 127, 128, 129, 5000}) {
    const Bytes data = Noise(n, static_cast<unsigned>(n));
    const Bytes packed = EncodeWith<TvxRunLengthStream>(data, INT64_MAX);
    EXPECT_EQ(Decode<TvxRunLengthStream>(packed, 1), data);
    // A count of 3 yields exactly min(3, full size) bytes of encoded output.
    EXPECT_EQ(EncodeWith<TvxRunLengthStream>(data, 3).size(), std::min<size_t>(3, packed.size()));
  }
}

TEST(ASCIIHex, DecodesPythonHexWithWhiteSpace) {
  CheckFixtures<TvxASCIIHexStream>("ahx", 2);
  // "G" is not a hex digit and is skipped, so the lone "4" becomes 0x40. Text after ">" is
  // ignored, and a leading ">" ends the data at once.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"48 65 6C6C6F>", {72, 101, 108, 108, 111}},
      {"7>", {0x70}},
      {"4G>", {0x40}},
      {"4\n\t G>zz", {0x40}},
      // Without ">": no byte is made up after the last pair, and a lone digit counts as d0.
      {"41", {0x41}},
      {"41 4", {0x41, 0x40}},
      {">41", {}},
      {"", {}},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    for (int mode = 0; mode < vxtest::kReadModes; ++mode)
      EXPECT_EQ(Decode<TvxASCIIHexStream>(B(in), mode), out);
  }
}

TEST(ASCIIHex, EncoderRoundTrips) {
  const Bytes data = Noise(200, 4);
  const Bytes text = EncodeWith<TvxASCIIHexStream>(data, INT64_MAX);
  EXPECT_EQ(text.size(), 400u + 3 + 1);  // a CR after each 64 bytes that more bytes follow
  // The first CR follows 64 input bytes, which is 128 hex digits.
  EXPECT_EQ(text[128], '\r');
  EXPECT_EQ(text.back(), '>');
  EXPECT_EQ(Decode<TvxASCIIHexStream>(text), data);
  EXPECT_EQ(B(TvxASCIIHexEncode::Encode(B("\x01\xAB").data(), 2)), B("01AB>"));
  EXPECT_EQ(Decode<TvxASCIIHexStream>(EncodeWith<TvxASCIIHexStream>(data, 10)),
            Bytes(data.begin(), data.begin() + 10));
}

TEST(ASCII85, DecodesPythonBase85WithWhiteSpace) {
  CheckFixtures<TvxASCII85Stream>("a85", 4);
  // "z" stands for four zero bytes. A two-character final group like "DZ" gives one byte, while a
  // single leftover character gives none. Decoding stops at "~>", and its absence does not matter.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"z~>", {0, 0, 0, 0}},
      {"87cUR~>", {72, 101, 108, 108}},
      {"8 7\nc\tU R~>", {72, 101, 108, 108}},
      {"DZ~>", {111}},
      {"DZ", {111}},
      {"D~>", {}},
      {"87cURz", {72, 101, 108, 108, 0, 0, 0, 0}},
      {"~>87cUR", {}},
      {"", {}},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    for (int mode = 0; mode < vxtest::kReadModes; ++mode)
      EXPECT_EQ(Decode<TvxASCII85Stream>(B(in), mode), out);
  }
  // Characters out of range count by their code, without harm.
  EXPECT_EQ(Decode<TvxASCII85Stream>(B("\x7f\xff\x01{|~>")).size(), 4u);
}

TEST(ASCII85, EncoderRoundTripsEveryLength) {
  EXPECT_EQ(B(TvxASCII85Encode::Encode(B("Hell").data(), 4)), B("87cUR~>"));
  EXPECT_EQ(B(TvxASCII85Encode::Encode(Bytes(4, 0).data(), 4)), B("z~>"));
  for (size_t n = 0; n < 12; ++n) {
    // Lengths are n, n+997 or n+1994 by n%3, which covers every final partial group size and also
    // long inputs.
    const Bytes data = Noise(n + 997 * (n % 3), static_cast<unsigned>(n));
    const Bytes text = EncodeWith<TvxASCII85Stream>(data, INT64_MAX);
    // Even the roughly 2000-byte inputs encode with no line breaks.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 0);
    EXPECT_EQ(Decode<TvxASCII85Stream>(text), data) << n;
  }
}

TEST(JPX, BytesPassThroughUnchanged) {
  const Bytes data = Noise(3000, 9);
  TvxJPXStream s(BytesStream(data));
  EXPECT_EQ(s.GetKind(), skJPX);
  // No encoder is offered, and each Reset makes the stage deliver the same unchanged bytes again.
  EXPECT_EQ(s.Encoder(), nullptr);
  for (int mode = 0; mode < vxtest::kReadModes; ++mode) {
    s.Reset();
    EXPECT_EQ(ReadWith(s, mode), data);
  }
}

TEST(TextFilters, MissingSourceRaisesAndKindsAreReported) {
  TvxRunLengthStream rl(nullptr);
  TvxASCIIHexStream hex(nullptr);
  TvxASCII85Stream a85(nullptr);
  TvxJPXStream jpx(nullptr);
  // A null source is accepted at construction and raises only when Reset needs it.
  EXPECT_THROW(rl.Reset(), StreamExceptions::ExInvalidStream);
  EXPECT_THROW(hex.Reset(), StreamExceptions::ExInvalidStream);
  EXPECT_THROW(a85.Reset(), StreamExceptions::ExInvalidStream);
  EXPECT_THROW(jpx.Reset(), StreamExceptions::ExInvalidStream);
  EXPECT_EQ(rl.GetKind(), skRunLength);
  EXPECT_EQ(hex.GetKind(), skASCIIHex);
  EXPECT_EQ(a85.GetKind(), skASCII85);
}

TEST(TextFilters, StagesShareOwnershipOfTheirSource) {
  auto raw = TvxMemoryStream::FromBytes(B("41>"));
  {
    auto hex = MakeRef<TvxASCIIHexStream>(raw);
    auto a85 = MakeRef<TvxASCII85Stream>(raw);
    // One reference belongs to raw and one to each stage, giving 3. Leaving the block releases
    // both stages.
    EXPECT_EQ(raw->RefCount(), 3);
  }
  EXPECT_EQ(raw->RefCount(), 1);
}

}  // namespace
}  // namespace vx
