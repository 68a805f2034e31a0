// The JPEG decoder against libjpeg-turbo's output for files written by cjpeg and
// ImageMagick (tests/data/dct/make_fixtures.sh), and its behaviour on damaged data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/filters/dct_stream.h"
#include "support/cpu_stopwatch.h"
#include "support/temp_dir.h"

namespace {

using vx::Bytes;

std::string DataPath(const std::string& name) {
  return std::string(RASTRIX_TEST_DATA_DIR) + "/dct/" + name;
}

Bytes Load(const std::string& name) {
  return vxtest::ReadFileBytes(DataPath(name));
}

struct Decoded {
  int width = 0, height = 0, components = 0;
  Bytes samples;
};

Decoded Decode(const Bytes& jpeg, int colorTransform = -1) {
  auto window = vx::TvxMemoryStream::FromBytes(jpeg);
  auto stream = vx::MakeRef<vx::TvxDCTStream>(window, colorTransform);
  stream->Reset();
  Decoded d;
  d.samples = stream->ReadAll();
  d.width = stream->DCTDecoder()->Width();
  d.height = stream->DCTDecoder()->Height();
  d.components = stream->DCTDecoder()->ComponentCount();
  return d;
}

// A binary PGM or PPM as djpeg writes it.
Decoded ReadPnm(const std::string& name) {
  const std::string s = vxtest::ReadFile(DataPath(name));
  Decoded d;
  int maxval = 0, consumed = 0;
  char kind = 0;
  EXPECT_EQ(
      std::sscanf(s.c_str(), "P%c %d %d %d%n", &kind, &d.width, &d.height, &maxval, &consumed), 4);
  d.components = kind == '6' ? 3 : 1;
  d.samples.assign(s.begin() + consumed + 1, s.end());
  return d;
}

// Every sample within `tolerance` of the reference and the mean difference below 0.5.
void ExpectClose(const Bytes& got, const Bytes& want, const std::string& what, int tolerance = 2) {
  ASSERT_EQ(got.size(), want.size()) << what;
  int worst = 0;
  double total = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(got[i] - want[i]);
    worst = std::max(worst, d);
    total += d;
  }
  EXPECT_LE(worst, tolerance) << what;
  EXPECT_LT(total / std::max<size_t>(1, got.size()), 0.5) << what;
}

Bytes LoadRaw(const std::string& name) {
  const std::string s = vxtest::ReadFile(DataPath(name));
  return Bytes(s.begin(), s.end());
}

struct ReferenceCase {
  const char* name;
  bool ycc;  // YCbCr data, also given as libjpeg's untransformed components (.ycc)
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
  *os << c.name;
}

class DctReference : public testing::TestWithParam<ReferenceCase> {};

// The decoded samples against djpeg -dct int -nosmooth. For YCbCr data the components
// themselves must be within 2 of libjpeg's; the colour transform multiplies a chroma rounding
// difference by up to 1.77, so the final RGB may differ by 3 in rare samples.
TEST_P(DctReference, MatchesLibjpeg) {
  const ReferenceCase& c = GetParam();
  const std::string name = c.name;
  const Bytes jpeg = Load(name + ".jpg");
  const Decoded want = ReadPnm(name + ".pnm");
  const Decoded got = Decode(jpeg);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.components, want.components);
  ExpectClose(got.samples, want.samples, name, c.ycc ? 3 : 2);
  if (c.ycc) ExpectClose(Decode(jpeg, 0).samples, LoadRaw(name + ".ycc"), name + " YCbCr");
}

INSTANTIATE_TEST_SUITE_P(
    Cjpeg, DctReference,
    testing::Values(ReferenceCase{"gray", false}, ReferenceCase{"gray_progressive", false},
                    ReferenceCase{"rgb", false}, ReferenceCase{"ycc444", true},
                    ReferenceCase{"ycc422", true}, ReferenceCase{"ycc420", true},
                    ReferenceCase{"ycc420_q100", true}, ReferenceCase{"ycc440", true},
                    ReferenceCase{"odd_17x9", true}, ReferenceCase{"odd_33x21_progressive", true},
                    ReferenceCase{"progressive", true}, ReferenceCase{"progressive_444", true},
                    ReferenceCase{"progressive_bands", true}, ReferenceCase{"separate_scans", true},
                    ReferenceCase{"restart_rows", true}, ReferenceCase{"restart_blocks", true},
                    ReferenceCase{"restart_progressive", true}, ReferenceCase{"optimized", true}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

// Four components: the references are libjpeg's CMYK samples (its own YCCK-to-CMYK conversion
// for the transformed files), compared one to one. As with RGB, the YCCK transform may widen a
// component's rounding difference to 3.
TEST(DctDecode, CmykAndYcckMatchLibjpeg) {
  for (const auto& [name, tolerance] :
       {std::pair{"cmyk_plain", 2}, std::pair{"cmyk_ycck", 3}, std::pair{"cmyk_ycck_im", 3}}) {
    const Decoded got = Decode(Load(std::string(name) + ".jpg"));
    EXPECT_EQ(got.components, 4) << name;
    ExpectClose(got.samples, LoadRaw(std::string(name) + ".cmyk"), name, tolerance);
  }
}

TEST(DctDecode, StreamBasics) {
  const Bytes jpeg = Load("odd_17x9.jpg");
  auto window = vx::TvxMemoryStream::FromBytes(jpeg);
  auto stream = vx::MakeRef<vx::TvxDCTStream>(window, -1);
  EXPECT_EQ(stream->GetKind(), vx::skDCT);
  EXPECT_EQ(stream->GetSize(), 0);
  EXPECT_EQ(stream->GetSourceStream(), stream->Source());
  EXPECT_EQ(stream->GetChar(), -1) << "nothing before the first Reset";

  // Byte by byte with look-ahead gives exactly 17 x 9 x 3 bytes, the same as the bulk read.
  stream->Reset();
  Bytes bytewise;
  for (;;) {
    const int peek = stream->LookChar();
    const int c = stream->GetChar();
    ASSERT_EQ(peek, c);
    if (c < 0) break;
    bytewise.push_back(static_cast<uint8_t>(c));
  }
  EXPECT_EQ(bytewise.size(), 17u * 9 * 3);
  EXPECT_EQ(stream->GetChar(), -1);
  stream->Reset();
  EXPECT_EQ(stream->ReadAll(), bytewise);

  // The source stream still holds the undecoded JPEG.
  vx::TvxStream* src = stream->GetSourceStream();
  src->Reset();
  EXPECT_EQ(src->ReadAll(), jpeg);

  // A stage made over a stream reference holds one on it and reads the same.
  auto owned = vx::TvxMemoryStream::FromBytes(jpeg);
  auto owning = vx::MakeRef<vx::TvxDCTStream>(owned);
  EXPECT_EQ(owned->RefCount(), 2);
  owned.reset();
  owning->Reset();
  EXPECT_EQ(owning->ReadAll(), bytewise);
}

// Inline image data is followed by the rest of the content stream: decoding must not read
// past the end of the JPEG data, so that the bytes after it (the "EI" operator) stay unread.
TEST(DctDecode, ReadsNoFurtherThanTheJpegData) {
  const std::string trailer = "\nEI Q 1 0 0 1 0 0 cm\n";
  for (const char* name : {"ycc420.jpg", "progressive.jpg", "separate_scans.jpg"}) {
    Bytes data = Load(name);
    data.insert(data.end(), trailer.begin(), trailer.end());
    auto window = vx::TvxMemoryStream::FromBytes(data);
    auto stream = vx::MakeRef<vx::TvxDCTStream>(window, -1);
    stream->Reset();
    EXPECT_EQ(stream->ReadAll().size(), 64u * 48 * 3) << name;
    const Bytes rest = window->ReadAll();
    ASSERT_GE(rest.size(), trailer.size()) << name;
    EXPECT_LE(rest.size(), trailer.size() + 2) << name << ": at most the end marker is left";
    EXPECT_EQ(std::string(rest.end() - trailer.size(), rest.end()), trailer) << name;
  }
}

// Byte offset of the first marker `code` among the header segments, or npos.
size_t FindSegment(const Bytes& jpeg, int code) {
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    if (jpeg[pos + 1] == code) return pos;
    if (jpeg[pos + 1] == 0xDA) break;
    pos += 2 + (jpeg[pos + 2] << 8 | jpeg[pos + 3]);
  }
  return std::string::npos;
}

Bytes WithoutSegment(Bytes jpeg, int code) {
  const size_t at = FindSegment(jpeg, code);
  if (at != std::string::npos) {
    const size_t len = 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
    jpeg.erase(jpeg.begin() + at, jpeg.begin() + at + len);
  }
  return jpeg;
}

TEST(DctDecode, ColourTransformRules) {
  const Bytes rgb = Load("rgb.jpg");  // component ids R, G, B and an Adobe segment saying 0
  const Decoded reference = ReadPnm("rgb.pnm");
  // The Adobe segment wins over the filter parameter.
  ExpectClose(Decode(rgb, 1).samples, reference.samples, "adobe 0 beats parameter 1");
  // Without it, ids R, G, B keep the components.
  const Bytes bare = WithoutSegment(rgb, 0xEE);
  ASSERT_LT(bare.size(), rgb.size());
  ExpectClose(Decode(bare).samples, reference.samples, "ids R G B");
  // A parameter of 1 forces the transform on the untagged data.
  EXPECT_NE(Decode(bare, 1).samples, Decode(bare).samples);

  // JFIF data with ColorTransform 0 hands out its components untransformed (the reference
  // table compares them with libjpeg's).
  const Bytes ycc = Load("ycc444.jpg");
  Decoded raw = Decode(ycc, 0);
  ASSERT_EQ(raw.components, 3);
  EXPECT_NE(raw.samples, Decode(ycc).samples);

  // Four components with an Adobe transform byte of 0 pass unchanged whatever the parameter.
  const Bytes cmyk = Load("cmyk_plain.jpg");
  EXPECT_EQ(Decode(cmyk, 1).samples, Decode(cmyk).samples);
  EXPECT_NE(Decode(WithoutSegment(cmyk, 0xEE), 1).samples, Decode(cmyk).samples);
}

TEST(DctDecode, SingleComponentIgnoresSampling) {
  Bytes gray = Load("gray.jpg");
  const size_t sof = FindSegment(gray, 0xC0);
  ASSERT_NE(sof, std::string::npos);
  gray[sof + 11] = 0x22;  // sampling byte of the only component
  ExpectClose(Decode(gray).samples, ReadPnm("gray.pnm").samples, "gray 2x2");
}

// Restart markers every three MCUs of eight per row (8-pixel MCU rows): a wrong marker ends
// the output at the MCU row it falls in; the rows before it stand.
TEST(DctDecode, BadRestartMarkerEndsOutputAtItsRow) {
  Bytes jpeg = Load("restart_blocks.jpg");
  const Bytes reference = LoadRaw("restart_blocks.ycc");
  const size_t sos = FindSegment(jpeg, 0xDA);
  ASSERT_NE(sos, std::string::npos);
  std::vector<size_t> markers;
  for (size_t i = sos; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) markers.push_back(i);
  }
  ASSERT_GE(markers.size(), 10u);
  const int damaged = 4;  // precedes MCU 15, in MCU row 1
  jpeg[markers[damaged] + 1] = 0xD0 + (jpeg[markers[damaged] + 1] - 0xD0 + 3) % 8;
  const Decoded got = Decode(jpeg, 0);
  const size_t rowBytes = 64 * 3 * 8;
  ASSERT_EQ(got.samples.size(), rowBytes * 1);
  ExpectClose(got.samples, Bytes(reference.begin(), reference.begin() + rowBytes),
              "rows before the damage");

  // In a progressive file the damaged scan ends early, but the frame is still served whole.
  Bytes prog = Load("restart_progressive.jpg");
  for (size_t i = FindSegment(prog, 0xDA); i + 1 < prog.size(); ++i) {
    if (prog[i] == 0xFF && prog[i + 1] == 0xD3) {
      prog[i + 1] = 0xD6;
      break;
    }
  }
  EXPECT_EQ(Decode(prog).samples.size(), 64u * 48 * 3);
}

TEST(DctDecode, UnsupportedCodingYieldsNothing) {
  EXPECT_TRUE(Decode(Load("arithmetic.jpg")).samples.empty());
  for (int sof : {0xC3, 0xC5, 0xC9, 0xCB}) {  // lossless, hierarchical, arithmetic
    Bytes jpeg = Load("ycc420.jpg");
    jpeg[FindSegment(jpeg, 0xC0) + 1] = static_cast<uint8_t>(sof);
    EXPECT_TRUE(Decode(jpeg).samples.empty()) << std::hex << sof;
  }
  Bytes twelveBit = Load("ycc420.jpg");
  twelveBit[FindSegment(twelveBit, 0xC0) + 4] = 12;
  EXPECT_TRUE(Decode(twelveBit).samples.empty());
}

TEST(DctDecode, SkipsApplicationSegmentsAndNeedsAdobeInApp14) {
  Bytes jpeg = Load("ycc420.jpg");
  const Bytes extra = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xE2, 0x00, 0x03,
                       0x01, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i',
                       // and a comment too short for its own length field
                       0xFF, 0xFE, 0x00, 0x01};
  jpeg.insert(jpeg.begin() + 2, extra.begin(), extra.end());
  ExpectClose(Decode(jpeg, 0).samples, LoadRaw("ycc420.ycc"), "with APP1, APP2, COM");

  const Bytes notAdobe = {0xFF, 0xEE, 0x00, 0x0E, 'N', 'o', 't', 'A',
                          'd',  'o',  'b',  'x',  0,   0,   0,   1};
  jpeg.insert(jpeg.begin() + 2, notAdobe.begin(), notAdobe.end());
  EXPECT_TRUE(Decode(jpeg).samples.empty());
}

// Hostile header fields: each patch must end the image cleanly with no samples.
TEST(DctDecode, HostileHeadersFailCleanly) {
  struct Patch {
    const char* what;
    int marker;
    size_t offset;  // from the marker
    std::vector<uint8_t> bytes;
  };
  const std::vector<Patch> patches = {
      {"huge frame", 0xC0, 5, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"over 2^28 samples", 0xC0, 5, {0x40, 0x01, 0x40, 0x00}},
      {"zero height", 0xC0, 5, {0x00, 0x00}},
      {"zero width", 0xC0, 7, {0x00, 0x00}},
      {"five components", 0xC0, 9, {5}},
      {"sampling 0", 0xC0, 11, {0x02}},
      {"sampling 5", 0xC0, 11, {0x51}},
      {"sampling not dividing", 0xC0, 11, {0x32, 0x00, 0x02, 0x22}},
      {"quant table 4", 0xC0, 12, {4}},
      {"short frame header", 0xC0, 2, {0x00, 0x0B}},
      {"quant precision 2", 0xDB, 4, {0x20}},
      {"quant table number 4", 0xDB, 4, {0x04}},
      {"quant overrun", 0xDB, 2, {0x00, 0x50}},
      {"huffman table number 4", 0xC4, 4, {0x04}},
      {"huffman class 2", 0xC4, 4, {0x20}},
      {"huffman counts over 256", 0xC4, 5, {0xFF, 0xFF}},
      {"huffman counts overrun", 0xC4, 2, {0x00, 0x14}},
      {"huffman code space overfull", 0xC4, 5, {0x03}},
      {"scan of zero components", 0xDA, 4, {0}},
      {"scan length wrong", 0xDA, 2, {0x00, 0x0D}},
      {"scan table number 4", 0xDA, 6, {0x44}},
      {"scan names no component", 0xDA, 5, {0x09}},
      {"restart length", 0xDD, 2, {0x00, 0x05}},
  };
  for (const Patch& p : patches) {
    const char* file = p.marker == 0xDD ? "restart_rows.jpg" : "ycc420.jpg";
    Bytes jpeg = Load(file);
    const size_t at = FindSegment(jpeg, p.marker);
    ASSERT_NE(at, std::string::npos) << p.what;
    std::copy(p.bytes.begin(), p.bytes.end(), jpeg.begin() + at + p.offset);
    const vxtest::CpuStopwatch cpu;
    EXPECT_TRUE(Decode(jpeg).samples.empty()) << p.what;
    EXPECT_LT(cpu.Seconds(), 20.0) << p.what;
  }
}

// A caller that knows the image's size can refuse frames claiming more samples.
TEST(DctDecode, SampleLimitRefusesLargerFrames) {
  const Bytes jpeg = Load("ycc420.jpg");
  for (const auto& [limit, size] : {std::pair{int64_t{64 * 48 * 3}, size_t{64 * 48 * 3}},
                                    std::pair{int64_t{64 * 48 * 3 - 1}, size_t{0}}}) {
    auto window = vx::TvxMemoryStream::FromBytes(jpeg);
    auto stream = vx::MakeRef<vx::TvxDCTStream>(window, -1);
    stream->DCTDecoder()->SetSampleLimit(limit);
    stream->Reset();
    EXPECT_EQ(stream->ReadAll().size(), size) << limit;
  }
}

// Huffman symbols asking for DC differences above 11 bits or AC values above 10 bits.
TEST(DctDecode, OversizedCoefficientsFail) {
  for (int cls : {0x00, 0x10}) {
    Bytes jpeg = Load("gray.jpg");
    // Every symbol of the first table of that class becomes an impossible size.
    size_t pos = 2;
    bool patched = false;
    while (!patched && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
      const size_t len = jpeg[pos + 2] << 8 | jpeg[pos + 3];
      if (jpeg[pos + 1] == 0xC4 && (jpeg[pos + 4] & 0xF0) == cls) {
        int count = 0;
        for (int i = 0; i < 16; ++i) count += jpeg[pos + 5 + i];
        for (int i = 0; i < count; ++i) jpeg[pos + 21 + i] = cls ? 0x0B : 0x0C;
        patched = true;
      }
      pos += 2 + len;
    }
    ASSERT_TRUE(patched);
    EXPECT_TRUE(Decode(jpeg).samples.empty()) << cls;
  }
}

TEST(DctDecode, SecondFrameHeaderEndsTheImage) {
  Bytes jpeg = Load("progressive.jpg");
  const size_t sof = FindSegment(jpeg, 0xC2);
  const size_t len = 2 + (jpeg[sof + 2] << 8 | jpeg[sof + 3]);
  const Bytes frame(jpeg.begin() + sof, jpeg.begin() + sof + len);
  // Before the first scan: no image. Between scans: the scans so far are kept.
  Bytes early = jpeg;
  early.insert(early.begin() + sof, frame.begin(), frame.end());
  EXPECT_TRUE(Decode(early).samples.empty());
  Bytes late = jpeg;
  late.insert(late.end() - 2, frame.begin(), frame.end());
  EXPECT_EQ(Decode(late).samples.size(), 64u * 48 * 3);
}

// Every truncation point: baseline data gives whole rows matching the reference, progressive
// data the whole frame; nothing reads past the data.
TEST(DctDecode, TruncatedDataEndsCleanly) {
  for (const char* name : {"ycc420", "progressive", "restart_rows", "separate_scans"}) {
    const Bytes jpeg = Load(std::string(name) + ".jpg");
    const Bytes reference = LoadRaw(std::string(name) + ".ycc");
    const bool rowByRow = std::string(name) == "ycc420" || std::string(name) == "restart_rows";
    for (size_t cut = 0; cut < jpeg.size(); cut += 7) {
      const Decoded got = Decode(Bytes(jpeg.begin(), jpeg.begin() + cut), 0);
      const size_t rowBytes = 64 * 3;
      ASSERT_EQ(got.samples.size() % rowBytes, 0u) << name << " cut " << cut;
      ASSERT_TRUE(rowByRow || got.samples.empty() || got.samples.size() == reference.size());
      ASSERT_LE(got.samples.size(), reference.size());
      if (rowByRow) {
        ExpectClose(got.samples, Bytes(reference.begin(), reference.begin() + got.samples.size()),
                    std::string(name) + " prefix");
      }
    }
  }
}

// Random damage anywhere must never crash or hang.
TEST(DctDecode, RandomDamageIsSurvived) {
  std::mt19937 rng(12345);
  const vxtest::CpuStopwatch cpu;
  for (const char* name : {"ycc420.jpg", "progressive.jpg", "restart_progressive.jpg",
                           "progressive_bands.jpg", "cmyk_ycck.jpg"}) {
    const Bytes original = Load(name);
    for (int round = 0; round < 150; ++round) {
      Bytes jpeg = original;
      const int flips = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < flips; ++i) jpeg[rng() % jpeg.size()] = static_cast<uint8_t>(rng());
      const Decoded got = Decode(jpeg);
      ASSERT_LE(got.samples.size(), static_cast<size_t>(got.width) * got.height * got.components);
    }
  }
  EXPECT_LT(cpu.Seconds(), 120.0);
}

// A large progressive frame with no scan data is served whole (flat grey) without decoding
// cost per missing block.
TEST(DctDecode, LargeFrameWithoutDataIsServedQuickly) {
  Bytes jpeg = Load("gray_progressive.jpg");
  const size_t sof = FindSegment(jpeg, 0xC2);
  jpeg[sof + 5] = 0x0F;  // 4000 x 4000
  jpeg[sof + 6] = 0xA0;
  jpeg[sof + 7] = 0x0F;
  jpeg[sof + 8] = 0xA0;
  const size_t sos = FindSegment(jpeg, 0xDA);
  jpeg.resize(sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]));
  const vxtest::CpuStopwatch cpu;
  const Decoded got = Decode(jpeg);
  EXPECT_EQ(got.samples.size(), 4000u * 4000);
  EXPECT_EQ(got.samples[12345], 128);
  EXPECT_LT(cpu.Seconds(), 60.0);
}

// A small file can hold many progressive scans that each cover a large frame with a few
// end-of-band runs; decoding must stay quick however many such scans follow.
TEST(DctDecode, ManyLongEndOfBandRunsStayQuick) {
  Bytes jpeg = Load("gray_progressive.jpg");
  const size_t sof = FindSegment(jpeg, 0xC2);
  jpeg[sof + 5] = 0x20;  // 8192 x 8192: a million blocks
  jpeg[sof + 6] = 0x00;
  jpeg[sof + 7] = 0x20;
  jpeg[sof + 8] = 0x00;
  jpeg.resize(FindSegment(jpeg, 0xDA));
  // An AC table whose only code, "0", starts an end-of-band run of 2^14 plus 14 more bits.
  const Bytes table = {0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0,
                       0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0xE0};
  jpeg.insert(jpeg.end(), table.begin(), table.end());
  // Runs of 32767 blocks: "0" then fourteen 1 bits, 32 of them cover the frame.
  Bytes runs;
  uint32_t acc = 0;
  int bits = 0;
  for (int i = 0; i < 32; ++i) {
    acc = (acc << 15) | 0x3FFF;
    bits += 15;
    while (bits >= 8) {
      runs.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
      if (runs.back() == 0xFF) runs.push_back(0);
      bits -= 8;
    }
  }
  if (bits > 0) runs.push_back(static_cast<uint8_t>((acc << (8 - bits)) | ((1 << (8 - bits)) - 1)));
  const int componentId = jpeg[sof + 10];
  for (int scan = 0; scan < 1200; ++scan) {
    // First scans, then refinement scans over blocks that hold no coefficient.
    const uint8_t approx = scan < 600 ? 0x00 : 0x10;
    const Bytes header = {0xFF, 0xDA, 0x00, 0x08,  0x01, static_cast<uint8_t>(componentId),
                          0x00, 0x01, 0x3F, approx};
    jpeg.insert(jpeg.end(), header.begin(), header.end());
    jpeg.insert(jpeg.end(), runs.begin(), runs.end());
  }
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  const vxtest::CpuStopwatch cpu;
  auto window = vx::TvxMemoryStream::FromBytes(jpeg);
  auto stream = vx::MakeRef<vx::TvxDCTStream>(window, -1);
  stream->Reset();
  EXPECT_LT(cpu.Seconds(), 30.0);
  uint8_t row[8192];
  ASSERT_EQ(stream->ReadBytes(row, sizeof row), 8192);
  EXPECT_EQ(row[100], 128);
}

// Large baseline frames are transformed on a helper thread while the next MCU row is decoded.
// Forced onto every frame, the helper must give the bytes decoded one row at a time: whole,
// cut short, damaged, read byte by byte and in odd chunks, and reset part way.
TEST(DctDecode, RowsTransformedAlongsideAreTheSame) {
  const auto decode = [](const Bytes& jpeg, int colorTransform, bool alongside, size_t chunk) {
    auto window = vx::TvxMemoryStream::FromBytes(jpeg);
    auto stream = vx::MakeRef<vx::TvxDCTStream>(window, colorTransform);
    stream->DCTDecoder()->SetPipelineMinPixels(alongside ? 0 : int64_t{1} << 62);
    stream->Reset();
    Bytes out;
    if (chunk == 1) {
      for (int c; (c = stream->LookChar()) >= 0;) {
        EXPECT_EQ(stream->GetChar(), c);
        out.push_back(static_cast<uint8_t>(c));
      }
      return out;
    }
    std::vector<uint8_t> buffer(chunk);
    for (int64_t n; (n = stream->ReadBytes(buffer.data(), static_cast<int64_t>(chunk))) > 0;)
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return out;
  };
  std::mt19937 rng(7);
  for (const char* name :
       {"gray", "rgb", "ycc444", "ycc422", "ycc420", "ycc440", "odd_17x9", "restart_rows",
        "restart_blocks", "optimized", "cmyk_plain", "cmyk_ycck", "progressive"}) {
    const Bytes original = Load(std::string(name) + ".jpg");
    std::vector<Bytes> inputs{original};
    for (size_t cut = original.size() / 3; cut < original.size(); cut += original.size() / 7)
      inputs.emplace_back(original.begin(), original.begin() + static_cast<ptrdiff_t>(cut));
    for (int round = 0; round < 30; ++round) {
      Bytes damaged = original;
      for (int i = 0; i < 3; ++i) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
      inputs.push_back(std::move(damaged));
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string what = std::string(name) + " input " + std::to_string(i);
      const Bytes want = decode(inputs[i], -1, false, 4096);
      ASSERT_EQ(decode(inputs[i], -1, true, 4096), want) << what;
      if (i == 0) {
        ASSERT_FALSE(want.empty()) << what;
        ASSERT_EQ(decode(inputs[i], -1, true, 1), want) << what;
        ASSERT_EQ(decode(inputs[i], -1, true, 97), want) << what;
        ASSERT_EQ(decode(inputs[i], 0, true, 4096), decode(inputs[i], 0, false, 4096)) << what;
      }
    }
    // Reset while the helper may still be transforming a row: the frame is served anew.
    auto window = vx::TvxMemoryStream::FromBytes(original);
    auto stream = vx::MakeRef<vx::TvxDCTStream>(window, -1);
    stream->DCTDecoder()->SetPipelineMinPixels(0);
    stream->Reset();
    uint8_t some[300];
    stream->ReadBytes(some, sizeof some);
    stream->Reset();
    EXPECT_EQ(stream->ReadAll(), decode(original, -1, false, 4096)) << name;
  }
}

TEST(DctDecode, MissingSourceRaises) {
  vx::TvxDCTDecode decoder(nullptr, -1);
  EXPECT_THROW(decoder.Reset(), vx::StreamExceptions::ExInvalidStream);
}

}  // namespace
