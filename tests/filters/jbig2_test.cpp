#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/bmp.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/jbig2_driver.h"
#include "engine/filters/jbig2_screen.h"
#include "engine/filters/jbig2_stream.h"
#include "model/pdf_builder.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

Bytes Fixture(const std::string& name) {
  const std::string s =
      vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/filters/jbig2/" + name);
  EXPECT_FALSE(s.empty()) << name;
  return Bytes(s.begin(), s.end());
}

// A raw PBM, read here independently of the engine's reader: 1 = black.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<std::vector<bool>> black;
};

Picture ParsePbm(const Bytes& pbm) {
  Picture p;
  const std::string text(pbm.begin(), pbm.end());
  size_t pos = 0;
  EXPECT_EQ(text.compare(0, 3, "P4\n"), 0);
  p.width = std::stoi(text.substr(3), &pos);
  pos += 3;
  p.height = std::stoi(text.substr(pos + 1));
  pos = text.find('\n', pos + 1) + 1;
  const size_t rowBytes = (p.width + 7) / 8;
  for (int32_t y = 0; y < p.height; ++y) {
    std::vector<bool> row;
    for (int32_t x = 0; x < p.width; ++x)
      row.push_back((pbm[pos + y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
    p.black.push_back(row);
  }
  return p;
}

// The colour of each pixel of a 1- or 8-bit BMP file.
uint32_t Color(const BmpImage& bmp, int32_t x, int32_t y) {
  const uint8_t* row = bmp.Row(y);
  const uint32_t index = bmp.bitsPerPixel == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
  return bmp.palette.at(index);
}

struct Decoded {
  RefPtr<TvxJBIG2Stream> stream;
  std::optional<BmpImage> bmp;
  Bytes file;
};

Decoded Decode(const Bytes& page, const Bytes* globals, bool decodeFlag) {
  Decoded d;
  auto source = TvxMemoryStream::FromBytes(page);
  StreamRef globalsStream;
  if (globals) globalsStream = TvxMemoryStream::FromBytes(*globals);
  d.stream = MakeRef<TvxJBIG2Stream>(source, globalsStream, decodeFlag);
  if (TMemoryStream* out = d.stream->GetBitmapStream()) {
    d.file = out->Bytes();
    d.bmp = DecodeBmp(d.file.data(), d.file.size());
    EXPECT_TRUE(d.bmp.has_value()) << "not a BMP file";
  }
  return d;
}

void ExpectPicture(const BmpImage& bmp, const Picture& want, bool decodeFlag) {
  ASSERT_EQ(bmp.width, want.width);
  ASSERT_EQ(bmp.height, want.height);
  const uint32_t ink = decodeFlag ? 0x000000 : 0xFFFFFF;
  const uint32_t paper = decodeFlag ? 0xFFFFFF : 0x000000;
  int wrong = 0;
  for (int32_t y = 0; y < want.height; ++y)
    for (int32_t x = 0; x < want.width; ++x)
      wrong += Color(bmp, x, y) != (want.black[y][x] ? ink : paper);
  EXPECT_EQ(wrong, 0);
}

TEST(Jbig2Filter, DecodesMmrGenericRegionsToTheOriginalPixels) {
  for (const char* name : {"generic", "odd"}) {  // odd: no end-of-page segment
    SCOPED_TRACE(name);
    const Decoded d = Decode(Fixture(std::string(name) + ".jb2"), nullptr, true);
    ASSERT_TRUE(d.bmp.has_value());
    EXPECT_EQ(d.bmp->bitsPerPixel, 1);
    EXPECT_EQ(d.bmp->palette, (std::vector<uint32_t>{0xFFFFFF, 0x000000}));
    ExpectPicture(*d.bmp, ParsePbm(Fixture(std::string(name) + ".pbm")), true);
  }
}

TEST(Jbig2Filter, InvertedDecodeSwapsThePaletteOnly) {
  const Decoded d = Decode(Fixture("generic.jb2"), nullptr, false);
  ASSERT_TRUE(d.bmp.has_value());
  EXPECT_EQ(d.bmp->palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  ExpectPicture(*d.bmp, ParsePbm(Fixture("generic.pbm")), false);
}

// Pages whose regions draw from dictionaries that only the global segments hold: the
// halftone page's cells come from a pattern dictionary, the text page's glyphs from a
// symbol dictionary. Without the globals the pages stay blank.
TEST(Jbig2Filter, DecodesWithGlobalSegmentsAt8BitsPerPixel) {
  for (const char* name : {"halftone", "text"}) {
    SCOPED_TRACE(name);
    const Bytes page = Fixture(std::string(name) + ".jb2");
    const Bytes globals = Fixture(std::string(name) + ".globals");
    const Picture want = ParsePbm(Fixture(std::string(name) + ".pbm"));
    for (bool flag : {true, false}) {
      const Decoded d = Decode(page, &globals, flag);
      ASSERT_TRUE(d.bmp.has_value());
      EXPECT_EQ(d.bmp->bitsPerPixel, 8);
      ExpectPicture(*d.bmp, want, flag);
    }

    const Decoded alone = Decode(page, nullptr, true);
    ASSERT_TRUE(alone.bmp.has_value());
    EXPECT_EQ(alone.bmp->bitsPerPixel, 1);
    Picture blank = want;
    for (auto& row : blank.black) row.assign(row.size(), false);
    ExpectPicture(*alone.bmp, blank, true);
  }

  // Global segments the page does not use still make the 8-bit form of the same picture.
  const Bytes unused = Fixture("text.globals");
  const Decoded generic = Decode(Fixture("generic.jb2"), &unused, true);
  ASSERT_TRUE(generic.bmp.has_value());
  EXPECT_EQ(generic.bmp->bitsPerPixel, 8);
  ExpectPicture(*generic.bmp, ParsePbm(Fixture("generic.pbm")), true);
}

// A one-page PDF file holding the page stream as a JBIG2 image XObject.
std::string PdfWithImage(const Bytes& page, const Bytes* globals, const Picture& size) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /XObject << /Im 5 0 R "
      ">> >> /Contents 4 0 R >>"};
  const auto stream = [](const std::string& dict, const Bytes& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           std::string(data.begin(), data.end()) + "\nendstream";
  };
  const std::string draw = "/Im Do";
  objects.push_back(stream("", Bytes(draw.begin(), draw.end())));
  objects.push_back(stream("/Type /XObject /Subtype /Image /Width " + std::to_string(size.width) +
                               " /Height " + std::to_string(size.height) +
                               " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode" +
                               (globals ? " /DecodeParms << /JBIG2Globals 6 0 R >>" : ""),
                           page));
  if (globals) objects.push_back(stream("", *globals));
  return vxtest::PdfBuilder::File(objects);
}

// The fixtures are sound JBIG2: an independent decoder (the PDF image extractor's own) reads
// each to the original pixels.
TEST(Jbig2Filter, FixturesDecodeAlikeInAnIndependentDecoder) {
  if (!vxtest::HaveTool("pdfimages")) GTEST_SKIP() << "pdfimages is not installed";
  vxtest::TempDir dir;
  for (const char* name : {"generic", "odd", "halftone", "text"}) {
    SCOPED_TRACE(name);
    const Bytes pbm = Fixture(std::string(name) + ".pbm");
    const bool withGlobals = std::string(name) == "halftone" || std::string(name) == "text";
    const Bytes globals = withGlobals ? Fixture(std::string(name) + ".globals") : Bytes();
    const std::string pdf = dir.File(std::string(name) + ".pdf");
    vxtest::WriteFile(pdf, PdfWithImage(Fixture(std::string(name) + ".jb2"),
                                        withGlobals ? &globals : nullptr, ParsePbm(pbm)));
    ASSERT_EQ(vxtest::RunCommand("pdfimages '" + pdf + "' '" + dir.File(name) + "' 2>/dev/null"),
              0);
    const std::string out = vxtest::ReadFile(dir.File(std::string(name) + "-000.pbm"));
    const Picture got = ParsePbm(Bytes(out.begin(), out.end()));
    EXPECT_EQ(got.black, ParsePbm(pbm).black);
  }
}

TEST(Jbig2Filter, ReadsTheBmpFileByteByByteAndAgainAfterReset) {
  const Decoded d = Decode(Fixture("generic.jb2"), nullptr, true);
  TvxJBIG2Stream& s = *d.stream;
  EXPECT_EQ(s.GetKind(), skJBIG2);
  EXPECT_EQ(s.GetSize(), 0);
  TMemoryStream* const output = s.GetBitmapStream();
  for (int round = 0; round < 2; ++round) {
    s.Reset();
    EXPECT_EQ(s.LookChar(), 'B');
    Bytes read;
    for (int c; (c = s.GetChar()) >= 0;) read.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(read, d.file);
    EXPECT_EQ(s.GetChar(), -1);
    s.Reset();
    EXPECT_EQ(s.ReadAll(), d.file);
  }
  EXPECT_EQ(s.GetBitmapStream(), output);  // never decoded a second time
}

TEST(Jbig2Filter, ReadingFirstDecodesTheSamePage) {
  auto source = TvxMemoryStream::FromBytes(Fixture("generic.jb2"));
  TvxJBIG2Stream s(source, nullptr, true);
  s.Reset();
  const Bytes read = s.ReadAll();
  ASSERT_NE(s.GetBitmapStream(), nullptr);
  EXPECT_EQ(read, s.GetBitmapStream()->Bytes());
}

// The stage shares its source and globals: both may be dropped by the caller before the page
// is decoded, as happens when a chain outlives the stream object that named the globals.
TEST(Jbig2Filter, DecodesAfterTheCallerDroppedSourceAndGlobals) {
  const Bytes page = Fixture("text.jb2"), globals = Fixture("text.globals");
  const Decoded reference = Decode(page, &globals, true);
  StreamRef source = TvxMemoryStream::FromBytes(page);
  StreamRef shared = TvxMemoryStream::FromBytes(globals);
  TvxJBIG2Stream s(source, shared, true);
  source.reset();
  shared.reset();
  s.Reset();
  EXPECT_EQ(s.ReadAll(), reference.file);
}

// A JBIG2 segment header with one-byte page association and no referred-to segments.
Bytes Segment(uint32_t number, uint8_t type, const Bytes& data) {
  Bytes b = {uint8_t(number >> 24),
             uint8_t(number >> 16),
             uint8_t(number >> 8),
             uint8_t(number),
             type,
             0,
             1};
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int shift : {24, 16, 8, 0}) b.push_back(uint8_t(n >> shift));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes PageInfo(uint32_t w, uint32_t h) {
  Bytes d;
  for (uint32_t v : {w, h, 72u, 72u})
    for (int shift : {24, 16, 8, 0}) d.push_back(uint8_t(v >> shift));
  d.insert(d.end(), {0x01, 0, 0});
  return d;
}

TEST(Jbig2Filter, DamagedDataYieldsNoBitmapAndNeverCrashes) {
  const Bytes good = Fixture("generic.jb2");
  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> none = {
      {"empty", {}},
      {"garbage", Bytes(300, 0xA5)},
      {"segment headers only", Bytes(good.begin(), good.begin() + 11)},
      {"page too large for the memory budget", Segment(0, 48, PageInfo(100000, 100000))},
      {"page larger than the area cap", Segment(0, 48, PageInfo(20000, 20000))},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(c.data, nullptr, true);
    EXPECT_EQ(d.stream->GetBitmapStream(), nullptr);
    d.stream->Reset();
    EXPECT_EQ(d.stream->GetChar(), -1);
    EXPECT_EQ(d.stream->LookChar(), -1);
  }
  // Every cut and every flipped byte of a page, and of its global segments: a bitmap no
  // larger than the cap, or none at all.
  const Bytes halftone = Fixture("halftone.jb2"), globals = Fixture("halftone.globals");
  const Bytes text = Fixture("text.jb2"), symbols = Fixture("text.globals");
  const struct {
    const Bytes& page;
    const Bytes* globals;
    bool damageGlobals;
  } targets[] = {{good, nullptr, false},
                 {halftone, &globals, false},
                 {halftone, &globals, true},
                 {text, &symbols, false},
                 {text, &symbols, true}};
  for (const auto& t : targets) {
    const Bytes& intact = t.damageGlobals ? *t.globals : t.page;
    for (size_t i = 0; i < intact.size(); ++i) {
      Bytes flipped = intact;
      flipped[i] ^= 0xFF;
      for (const Bytes& damaged : {Bytes(intact.begin(), intact.begin() + i), flipped}) {
        const Decoded d =
            t.damageGlobals ? Decode(t.page, &damaged, true) : Decode(damaged, t.globals, true);
        if (d.bmp) {
          EXPECT_LE(int64_t{d.bmp->width} * d.bmp->height, kJBIG2MaxPagePixels);
        }
      }
    }
  }
}

Bytes Be32(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values)
    for (int shift : {24, 16, 8, 0}) b.push_back(uint8_t(v >> shift));
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// Region segment information: width, height, x, y and the combination operator.
Bytes RegionInfo(uint32_t w, uint32_t h) {
  return Join({Be32({w, h, 0, 0}), {0}});
}

TEST(Jbig2Screen, StopsBeforeTheFirstSegmentThatPromisesTooMuch) {
  const Bytes page = Segment(0, 48, PageInfo(100, 50));
  struct Case {
    const char* name;
    Bytes segment;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"page of 2^28 pixels", Segment(1, 48, PageInfo(16384, 16384)), true},
      {"page past the area cap", Segment(1, 48, PageInfo(20000, 20000)), false},
      {"page of open height", Segment(1, 48, PageInfo(100, 0xFFFFFFFF)), true},
      {"generic region past the area cap", Segment(1, 38, Join({RegionInfo(30000, 30000), {1}})),
       false},
      {"text region", Segment(1, 6, Join({RegionInfo(10, 10), {0, 1}, {0, 0}, Be32({100})})), true},
      {"text region, more instances than pixels",
       Segment(1, 6, Join({RegionInfo(10, 10), {0, 1}, {0, 0}, Be32({101})})), false},
      // 25 bytes of data carry at most 1600 instances.
      {"text region, more instances than its bytes carry",
       Segment(1, 6, Join({RegionInfo(4000, 4000), {0, 1}, {0, 0}, Be32({1601})})), false},
      {"text region, too many instances",
       Segment(1, 6, Join({RegionInfo(4000, 4000), {0, 0}, Be32({(1u << 20) + 1})})), false},
      {"text region with refinement positions",  // the count follows 4 more bytes
       Segment(1, 6, Join({RegionInfo(10, 10), {0, 2}, {0, 0, 0, 0}, Be32({100})})), true},
      // Huffman-coded with refinement: the library reads the count right behind the Huffman
      // flags and no refinement positions, so a huge count there must not be taken for them.
      {"Huffman text region with refinement, too many instances",
       Segment(1, 6, Join({RegionInfo(10, 10), {0, 3}, {0, 0}, Be32({0x81613600, 4})})), false},
      {"Huffman text region with refinement",
       Segment(1, 6, Join({RegionInfo(10, 10), {0, 3}, {0, 0}, Be32({100, 0x81613600})})), true},
      // Ten bytes of data carry at most 160 new symbols; exported ones cost nothing here.
      {"symbol dictionary", Segment(1, 0, Join({{0, 1}, Be32({1u << 20, 160})})), true},
      {"symbol dictionary, more new symbols than its bytes carry",
       Segment(1, 0, Join({{0, 1}, Be32({10, 161})})), false},
      {"symbol dictionary, too many symbols",  // arithmetic: 8 bytes of pixel positions first
       Segment(1, 0, Join({{0, 0}, Bytes(8, 0), Be32({10, (1u << 20) + 1})})), false},
      {"symbol dictionary, too many exported",
       Segment(1, 0, Join({{0, 1}, Be32({(1u << 20) + 1, 10})})), false},
      {"pattern dictionary", Segment(1, 16, Join({{1, 8, 8}, Be32({0xFFFF})})), true},
      {"pattern dictionary, too many patterns", Segment(1, 16, Join({{1, 8, 8}, Be32({0x10000})})),
       false},
      {"halftone grid", Segment(1, 23, Join({RegionInfo(10, 10), {1}, Be32({10, 10})})), true},
      {"halftone grid, more cells than pixels",
       Segment(1, 23, Join({RegionInfo(10, 10), {1}, Be32({11, 10})})), false},
      {"fields cut short", Segment(1, 6, Join({RegionInfo(10, 10), {0, 1}})), true},
  };
  const Bytes bad = Segment(9, 48, PageInfo(0xFFFF, 0xFFFF));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = Join({page, c.segment, bad});
    const size_t kept = ScreenJBIG2Segments(data.data(), data.size(), kJBIG2MaxPagePixels);
    EXPECT_EQ(kept, page.size() + (c.passes ? c.segment.size() : 0));
  }

  // A long-form list of nine referred-to segments is walked past.
  Bytes referring = {0, 0, 0, 20, 49, 0xE0, 0, 0, 9, 0, 0};
  for (uint8_t i = 0; i < 9; ++i) referring.push_back(i);
  referring.push_back(1);
  const Bytes walked = Join({referring, Be32({0}), bad});
  EXPECT_EQ(ScreenJBIG2Segments(walked.data(), walked.size(), kJBIG2MaxPagePixels),
            walked.size() - bad.size());
  // A segment of open length ends the walk: what follows is taken unseen.
  const Bytes open = Join({Segment(1, 38, RegionInfo(10, 10)), bad});
  Bytes openLength = open;
  std::fill(openLength.begin() + 7, openLength.begin() + 11, 0xFF);
  EXPECT_EQ(ScreenJBIG2Segments(openLength.data(), openLength.size(), kJBIG2MaxPagePixels),
            openLength.size());

  for (const char* name :
       {"generic.jb2", "odd.jb2", "halftone.jb2", "halftone.globals", "text.jb2", "text.globals"}) {
    const Bytes f = Fixture(name);
    EXPECT_EQ(ScreenJBIG2Segments(f.data(), f.size(), kJBIG2MaxPagePixels), f.size()) << name;
  }
}

// A damaged count in a header leaves the page without that segment, at once.
TEST(Jbig2Filter, DamagedCountsLeaveTheRegionOut) {
  Bytes page = Fixture("text.jb2"), globals = Fixture("text.globals");
  Bytes manyInstances = page, manySymbols = globals;
  manyInstances[63] ^= 0xFF;  // the text region's instance count
  manySymbols[18] ^= 0xFF;    // the dictionary's count of new symbols
  Picture blank = ParsePbm(Fixture("text.pbm"));
  for (auto& row : blank.black) row.assign(row.size(), false);
  for (const Decoded& d :
       {Decode(manyInstances, &globals, true), Decode(page, &manySymbols, true)}) {
    ASSERT_TRUE(d.bmp.has_value());
    ExpectPicture(*d.bmp, blank, true);
  }
}

// A symbol dictionary whose height classes hold no symbols (a fuzzer's find): the library
// announces each empty class and goes on until the height overflows, hundreds of millions of
// messages and half a minute later, then completes a blank page. It is stopped after
// kJBIG2MostMessages instead, its memory let go (the sanitizers' leak check sees to that), and
// no page is written.
TEST(Jbig2Driver, StopsTheLibraryWhenItOnlyTalks) {
  // The fuzzer's input: the globals' length (none), the decode flag, then the page stream.
  const std::string input =
      vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/regress/jbig2/empty-height-classes");
  ASSERT_GT(input.size(), 3u);
  TMemoryStream page(Bytes(input.begin() + 3, input.end())), out;
  EXPECT_EQ(DecodeJBIG2Stream(&page, nullptr, out), 0);
  EXPECT_EQ(out.GetSize(), 0);

  // The next stream decodes as ever.
  TMemoryStream good(Fixture("generic.jb2")), pbm;
  EXPECT_EQ(DecodeJBIG2Stream(&good, nullptr, pbm), 0);
  EXPECT_EQ(pbm.Bytes(), Fixture("generic.pbm"));
}

TEST(Jbig2Driver, WritesTheFirstPageAsPbm) {
  TMemoryStream out;
  EXPECT_EQ(DecodeJBIG2Stream(nullptr, nullptr, out), 1);
  EXPECT_EQ(out.GetSize(), 0);

  // Rows are cut to ceil(width / 8) bytes whatever the stride.
  const uint8_t rows[] = {0xA0, 0xEE, 0x40, 0xEE};
  WritePbm(3, 2, 2, rows, out);
  EXPECT_EQ(out.Bytes(), (Bytes{'P', '4', '\n', '3', ' ', '2', '\n', 0xA0, 0x40}));

  // A page stream longer than one feeding piece: an extension segment the library skips.
  Bytes page = Fixture("generic.jb2");
  Bytes extension(9000, 0);
  const Bytes padding = Segment(7, 62, extension);
  page.insert(page.end() - 11, padding.begin(), padding.end());  // before the end of page
  ASSERT_GT(page.size(), 2 * kJBIG2FeedPiece);
  TMemoryStream pageStream(page), pbm;
  EXPECT_EQ(DecodeJBIG2Stream(&pageStream, nullptr, pbm), 0);
  EXPECT_EQ(pbm.Bytes(), Fixture("generic.pbm"));

  // The library's memory is budgeted: too small a budget gives no page.
  TMemoryStream again(Fixture("generic.jb2")), nothing;
  EXPECT_EQ(DecodeJBIG2Stream(&again, nullptr, nothing, 512), 0);
  EXPECT_EQ(nothing.GetSize(), 0);
}

}  // namespace
}  // namespace vx
