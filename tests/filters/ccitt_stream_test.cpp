#include "engine/filters/ccitt_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

const std::string kFixtures = std::string(RASTRIX_TEST_DATA_DIR) + "/filters/ccitt/";

struct FaxParams {
  int32_t k = 0;
  bool endOfLine = false;
  bool byteAlign = false;
  int32_t columns = 1728;
  int32_t rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

RefPtr<TvxCCITTStream> MakeStream(const Bytes& data, const FaxParams& p) {
  auto source = TvxMemoryStream::FromBytes(data);
  return MakeRef<TvxCCITTStream>(source, p.k, p.endOfLine, p.byteAlign, p.columns, p.rows,
                                 p.endOfBlock, p.blackIs1);
}

// Everything the stream delivers after a Reset, read through ReadBytes.
Bytes Decode(const Bytes& data, const FaxParams& p) {
  auto s = MakeStream(data, p);
  s->Reset();
  return s->ReadAll();
}

// The same through LookChar/GetChar and uneven ReadBytes calls, which must agree.
Bytes DecodeMixed(const Bytes& data, const FaxParams& p) {
  auto s = MakeStream(data, p);
  s->Reset();
  Bytes out;
  for (int i = 0;; ++i) {
    if (i % 2 == 0) {
      const int look = s->LookChar();
      EXPECT_EQ(look, s->LookChar());
      const int c = s->GetChar();
      EXPECT_EQ(look, c);
      if (c < 0) break;
      out.push_back(static_cast<uint8_t>(c));
    } else {
      uint8_t buf[77];
      const int64_t n = s->ReadBytes(buf, sizeof buf);
      out.insert(out.end(), buf, buf + n);
      if (n < static_cast<int64_t>(sizeof buf)) break;
    }
  }
  EXPECT_EQ(s->GetChar(), -1);
  EXPECT_EQ(s->LookChar(), -1);
  return out;
}

Bytes Fixture(const std::string& name) {
  const std::string s = vxtest::ReadFile(kFixtures + name);
  return Bytes(s.begin(), s.end());
}

// A raw PBM: 1 bits are black, rows padded with 0 bits to whole bytes.
struct Pbm {
  int32_t width = 0;
  int32_t height = 0;
  Bytes raster;
  size_t Stride() const { return (static_cast<size_t>(width) + 7) / 8; }
};

Pbm ReadPbm(const std::string& name) {
  const std::string s = vxtest::ReadFile(kFixtures + name);
  Pbm pbm;
  size_t pos = 0;
  std::vector<std::string> fields;
  while (fields.size() < 3) {
    while (pos < s.size() && isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    size_t end = pos;
    while (end < s.size() && !isspace(static_cast<unsigned char>(s[end]))) ++end;
    fields.push_back(s.substr(pos, end - pos));
    pos = end;
  }
  EXPECT_EQ(fields[0], "P4") << name;
  pbm.width = std::stoi(fields[1]);
  pbm.height = std::stoi(fields[2]);
  pbm.raster.assign(s.begin() + static_cast<std::ptrdiff_t>(pos + 1), s.end());
  EXPECT_EQ(pbm.raster.size(), pbm.Stride() * static_cast<size_t>(pbm.height)) << name;
  return pbm;
}

// The decoder's rows for a raster whose 1 bits are black: white pixels are 1 bits and
// padding bits 0, all inverted with BlackIs1.
Bytes Expected(const Pbm& pbm, bool blackIs1) {
  Bytes out = pbm.raster;
  const size_t stride = pbm.Stride();
  const int padBits = static_cast<int>(stride * 8 - static_cast<size_t>(pbm.width));
  const uint8_t padMask = static_cast<uint8_t>((1u << padBits) - 1);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t b = blackIs1 ? out[i] : static_cast<uint8_t>(~out[i]);
    if (i % stride == stride - 1) b = blackIs1 ? (b | padMask) : (b & ~padMask);
    out[i] = b;
  }
  return out;
}

// Compares decoded rows, reporting the first row that differs rather than whole images.
void ExpectSameRows(const Bytes& got, const Bytes& expected, size_t stride) {
  const size_t rows = std::min(got.size(), expected.size()) / stride;
  for (size_t r = 0; r < rows; ++r) {
    if (!std::equal(got.begin() + r * stride, got.begin() + (r + 1) * stride,
                    expected.begin() + r * stride)) {
      ADD_FAILURE() << "row " << r << " differs";
      return;
    }
  }
  EXPECT_EQ(got.size(), expected.size())
      << "rows: " << got.size() / stride << " instead of " << expected.size() / stride;
}

// Fax variants as libtiff wrote them (see make_fixtures.py) and the decode parameters that
// match them.
struct Variant {
  const char* name;
  int32_t k;
  bool byteAlign;
};
constexpr Variant kVariants[] = {
    {"g3-1d", 0, false},     {"g3-2d", 4, false},        {"g3-1d-fill", 0, true},
    {"g3-2d-fill", 4, true}, {"g3-1d-aligned", 0, true}, {"g4", -1, false},
    {"mh", 0, true},
};

std::vector<std::string> ImageNames() {
  std::vector<std::string> names;
  for (const char* kind : {"text", "noise", "white", "black"}) {
    for (int width : {1, 10, 1728, 2481}) names.push_back(kind + ("_" + std::to_string(width)));
  }
  return names;
}

TEST(CCITTStream, DecodesWhatLibtiffEncoded) {
  int checked = 0;
  for (const std::string& image : ImageNames()) {
    const Pbm pbm = ReadPbm(image + ".pbm");
    for (const Variant& v : kVariants) {
      SCOPED_TRACE(image + "." + v.name);
      const Bytes data = Fixture(image + "." + v.name + ".fax");
      ASSERT_FALSE(data.empty());
      FaxParams p;
      p.k = v.k;
      p.byteAlign = v.byteAlign;
      p.columns = pbm.width;
      for (bool blackIs1 : {false, true}) {
        p.blackIs1 = blackIs1;
        ExpectSameRows(Decode(data, p), Expected(pbm, blackIs1), pbm.Stride());
      }
      ExpectSameRows(DecodeMixed(data, p), Expected(pbm, true), pbm.Stride());
      // Without the end-of-block code, codes are read bit length by bit length.
      p.endOfBlock = false;
      p.rows = pbm.height;
      ExpectSameRows(Decode(data, p), Expected(pbm, true), pbm.Stride());
      ++checked;
    }
  }
  EXPECT_EQ(checked, 16 * 7);
}

// Parameters that a producer may state differently without changing what the data means.
TEST(CCITTStream, ToleratesEquivalentParameters) {
  const Pbm pbm = ReadPbm("text_1728.pbm");
  const Bytes expected = Expected(pbm, true);
  struct Case {
    const char* variant;
    FaxParams params;
  };
  const Case cases[] = {
      // End-of-line codes are there, whether announced or not.
      {"g3-1d", {.k = 0, .endOfLine = true}},
      {"g3-2d", {.k = 1, .endOfLine = true}},
      // Fill bits before end-of-line codes need no byte alignment to be skipped.
      {"g3-1d-fill", {.k = 0}},
      {"g3-2d-fill", {.k = 4, .endOfLine = true}},
      {"g3-1d-fill", {.k = 0, .endOfLine = true, .byteAlign = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    FaxParams p = c.params;
    p.columns = pbm.width;
    p.blackIs1 = true;
    ExpectSameRows(Decode(Fixture(std::string("text_1728.") + c.variant + ".fax"), p), expected,
                   pbm.Stride());
  }
}

// Every terminating and make-up code of both colours, as libtiff writes them.
TEST(CCITTStream, DecodesEveryRunLength) {
  const int32_t width = 5300;
  const size_t stride = (width + 7) / 8;
  Bytes expected;
  for (int i = 0; i < 64; ++i) {
    const int32_t white = 64 * (i % 41) + i;
    const int32_t black = 64 * ((i * 17) % 41) + 63 - i;
    Bytes row(stride, 0);
    for (int32_t x = white; x < white + black; ++x) row[x >> 3] |= 0x80 >> (x & 7);
    expected.insert(expected.end(), row.begin(), row.end());
  }
  for (const Variant& v : {kVariants[0], kVariants[5]}) {
    SCOPED_TRACE(v.name);
    const FaxParams p{.k = v.k, .columns = width, .blackIs1 = true};
    Bytes got = Decode(Fixture(std::string("ladder_5300.") + v.name + ".fax"), p);
    // Padding bits come out as 1 with BlackIs1.
    for (size_t i = stride - 1; i < got.size(); i += stride) got[i] &= 0xF0;
    ExpectSameRows(got, expected, stride);
  }
}

// A cut anywhere gives a prefix of the image's rows, each complete and correct, then the end.
TEST(CCITTStream, TruncatedDataGivesCorrectRowsThenEnds) {
  for (const char* image : {"text_1728", "noise_1728", "text_2481"}) {
    const Pbm pbm = ReadPbm(std::string(image) + ".pbm");
    const Bytes expected = Expected(pbm, true);
    for (const Variant& v : kVariants) {
      SCOPED_TRACE(std::string(image) + "." + v.name);
      const Bytes data = Fixture(std::string(image) + "." + v.name + ".fax");
      const FaxParams p{.k = v.k, .byteAlign = v.byteAlign, .columns = pbm.width, .blackIs1 = true};
      size_t lastRows = 0;
      for (size_t cut : {size_t{0}, size_t{1}, data.size() / 10, data.size() / 3, data.size() / 2,
                         data.size() * 3 / 4, data.size() - 1}) {
        SCOPED_TRACE(cut);
        const Bytes got = Decode(Bytes(data.begin(), data.begin() + cut), p);
        ASSERT_EQ(got.size() % pbm.Stride(), 0u);
        ASSERT_LE(got.size(), expected.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
        const size_t rows = got.size() / pbm.Stride();
        EXPECT_GE(rows, lastRows);
        lastRows = rows;
      }
      EXPECT_GE(lastRows + 1, static_cast<size_t>(pbm.height));
    }
  }
}

// Builds coded data from a string of '0' and '1' (other characters are ignored), padded
// with 0 bits to whole bytes.
Bytes Bits(const std::string& text) {
  Bytes out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

const std::string kEOL = "000000000001";

TEST(CCITTStream, HandBuiltCodes) {
  struct Case {
    const char* name;
    FaxParams params;
    std::string bits;
    Bytes expected;
  };
  const Case cases[] = {
      {"one white row", {.columns = 8}, "10011", {0xFF}},
      {"one white row, BlackIs1", {.columns = 8, .blackIs1 = true}, "10011", {0x00}},
      {"row starting black", {.columns = 8}, "00110101 000101", {0x00}},
      {"ten columns pad with zero bits", {.columns = 10}, "00111", {0xFF, 0xC0}},
      {"ten columns, BlackIs1", {.columns = 10, .blackIs1 = true}, "00111", {0x00, 0x3F}},
      {"first 2-D row refers to a white row", {.k = -1, .columns = 16}, "1", {0xFF, 0xFF}},
      {"two end-of-line codes end the block",
       {.columns = 8},
       "10011" + kEOL + kEOL + "10011 10011",
       {0xFF}},
      {"fill bits inside the return-to-control sequence",
       {.columns = 8},
       "10011" + kEOL + "0000" + kEOL + kEOL + kEOL + kEOL + kEOL,
       {0xFF}},
      {"Rows ends the data without end-of-block",
       {.columns = 8, .rows = 2, .endOfBlock = false},
       "10011 10011 10011",
       {0xFF, 0xFF}},
      {"byte alignment skips the rest of a byte",
       {.byteAlign = true, .columns = 8},
       "10011 111 10011 000",
       {0xFF, 0xFF}},
      {"byte alignment in Group 4 data",
       {.k = -1, .byteAlign = true, .columns = 8},
       "1 1111111 1",
       {0xFF, 0xFF}},
      {"tag bits choose 1-D then 2-D",
       {.k = 1, .columns = 8},
       // white 3 black 5 coded 1-D, then V0 V0 (the same row) coded 2-D
       "1 1000 0011  0 1 1",
       {0xE0, 0xE0}},
      {"Columns 0 decodes one column", {.columns = 0}, "000111 000111", {0x80, 0x80}},
      {"negative Columns decodes one column", {.columns = -5}, "000111", {0x80}},
      {"horizontal runs beyond the row are cut at Columns",
       {.k = -1, .columns = 8},
       "001 1100 00011",
       {0xF8}},
      {"an end-of-line code inside a row ends it; the next row follows",
       {.columns = 16},
       "1000" + kEOL + "101010",
       {0xE0, 0x00, 0xFF, 0xFF}},
      {"after a damaged row the next end-of-line code is found",
       {.endOfLine = true, .columns = 8},
       // white 5 black 5 overruns the row; junk bits until the next end-of-line code
       "1100 0011 1111 0101" + kEOL + "10011",
       {0xF8, 0xFF}},
      {"a damaged row right before an end-of-line code loses no row",
       {.endOfLine = true, .columns = 8, .endOfBlock = false},
       "1100 0011" + kEOL + "10011" + kEOL + "1000 0011",
       {0xF8, 0xFF, 0xE0}},
      {"an unknown mode code ends the data", {.k = -1, .columns = 8}, "1 0000001 1", {0xFF}},
      {"empty data", {.columns = 8}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(Bits(c.bits), c.params), c.expected);
    EXPECT_EQ(DecodeMixed(Bits(c.bits), c.params), c.expected);
  }
}

TEST(CCITTStream, ResetStartsOverAndReadingStartsWithoutIt) {
  const Bytes data = Fixture("text_1728.g4.fax");
  const FaxParams p{.k = -1, .columns = 1728};
  auto s = MakeStream(data, p);
  // A reader that forgets Reset still gets the data from its start.
  const int first = s->GetChar();
  EXPECT_EQ(first, 0xFF);
  const Bytes all = Decode(data, p);
  s->Reset();
  EXPECT_EQ(s->ReadAll(), all);
  s->Reset();
  EXPECT_EQ(s->ReadAll(), all);
  EXPECT_EQ(s->GetKind(), skCCITTFax);
  EXPECT_EQ(s->GetSize(), 0);
}

TEST(CCITTStream, KeepsAnOwnedSourceAlive) {
  auto source = TvxMemoryStream::FromBytes(Bits("10011"));
  auto s = MakeRef<TvxCCITTStream>(source, 0, false, false, 8, 0, true, false);
  source.reset();
  s->Reset();
  EXPECT_EQ(s->ReadAll(), Bytes{0xFF});
}

TEST(CCITTStream, MissingSourceIsAnInvalidStream) {
  auto s = MakeRef<TvxCCITTStream>(nullptr, 0, false, false, 8, 0, true, false);
  EXPECT_THROW(s->Reset(), StreamExceptions::ExInvalidStream);
}

TEST(CCITTStream, HostileSizesEndCleanly) {
  const Bytes g4 = Fixture("text_1728.g4.fax");
  // Too wide: no data and no allocation of the lines.
  for (int32_t columns : {TvxCCITTDecode::kMaxColumns + 1, INT_MAX - 3, INT_MAX}) {
    SCOPED_TRACE(columns);
    EXPECT_TRUE(Decode(g4, {.k = -1, .columns = columns}).empty());
  }
  // The widest row still decodes: V0 codes copy an all-white row.
  const FaxParams widest{.k = -1, .columns = TvxCCITTDecode::kMaxColumns};
  const Bytes rows = Decode(Bits("1111"), widest);
  ASSERT_EQ(rows.size(), 4u * TvxCCITTDecode::kMaxColumns / 8);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), 0xFF), static_cast<std::ptrdiff_t>(rows.size()));
  // Huge Rows just never end the data early.
  for (int32_t r : {INT_MAX, -1, INT_MIN}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Decode(g4, {.k = -1, .rows = r, .endOfBlock = false}),
              Decode(g4, {.k = -1, .rows = 0}));
  }
}

// Random and corrupted data under every parameter combination: the decoder must end
// without faults (the sanitizers watch), whatever it produces.
TEST(CCITTStream, DamagedDataNeverFaults) {
  std::mt19937 rng(12345);
  std::vector<Bytes> inputs;
  for (int i = 0; i < 6; ++i) {
    Bytes b(static_cast<size_t>(rng() % 700));
    for (auto& x : b) x = static_cast<uint8_t>(rng() % (i < 3 ? 256 : 4));  // dense and sparse
    inputs.push_back(b);
  }
  for (const char* name : {"text_1728.g4.fax", "text_1728.g3-2d-fill.fax", "noise_10.g3-1d.fax"}) {
    const Bytes clean = Fixture(name);
    for (int i = 0; i < 4; ++i) {
      Bytes b = clean;
      for (int flips = 0; flips < 1 + i * 3; ++flips) b[rng() % b.size()] ^= 1 << (rng() % 8);
      inputs.push_back(b);
    }
  }
  int decoded = 0;
  for (const Bytes& input : inputs) {
    for (int32_t k : {-1, 0, 3}) {
      for (int flags = 0; flags < 16; ++flags) {
        for (int32_t columns : {1, 13, 1728}) {
          const FaxParams p{.k = k,
                            .endOfLine = (flags & 1) != 0,
                            .byteAlign = (flags & 2) != 0,
                            .columns = columns,
                            .rows = (flags & 8) ? 5 : 0,
                            .endOfBlock = (flags & 4) != 0};
          auto s = MakeStream(input, p);
          s->Reset();
          // One bit can make a whole row, so the output is bounded by the input's bits.
          const Bytes out = s->ReadAll();
          EXPECT_LE(out.size(), (input.size() * 8 + 1) * ((columns + 7) / 8));
          EXPECT_EQ(out.size() % ((columns + 7) / 8), 0u);
          ++decoded;
        }
      }
    }
  }
  EXPECT_EQ(decoded, static_cast<int>(inputs.size()) * 3 * 16 * 3);
}

}  // namespace
}  // namespace vx
