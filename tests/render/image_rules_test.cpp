// The rules around decoding: the reduction of very large one-bit images, images whose
// dictionaries or data are damaged or hostile, and JPEG data handed on or decoded.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/filters/flate_encode.h"
#include "engine/filters/jbig2_stream.h"
#include "engine/model/objects.h"
#include "engine/model/typed_access.h"
#include "engine/render/color_space.h"
#include "engine/render/image.h"
#include "render/image_support.h"
#include "support/pd_test_doc.h"

namespace {

using namespace vx;

// A one-bit gray image whose pixel (x, y) is 1 when (x * 7 + y * 13) % 11 < 5.
int Pattern(int64_t x, int64_t y) {
  return (x * 7 + y * 13) % 11 < 5 ? 1 : 0;
}

Bytes PatternData(int32_t w, int32_t h) {
  const int64_t rowBytes = (w + 7) / 8;
  Bytes data(static_cast<size_t>(rowBytes * h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (Pattern(x, y)) data[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return data;
}

TEST(ImageReduction, LargeOneBitImagesShrinkByTheirBand) {
  struct Case {
    int32_t w, h, outW, outH;
    // Output pixels and the source pixels they show.
    std::vector<std::array<int32_t, 4>> picks;
  };
  const Case cases[] = {
      // A quarter above 5000 pixels: source rows 3, 7, 11... and columns 0, 4, 8...
      {6000, 4000, 1500, 1000, {{0, 0, 0, 3}, {1, 1, 4, 7}, {1499, 999, 5996, 3999}}},
      {5000, 5000, 5000, 5000, {{0, 0, 0, 0}, {4999, 4999, 4999, 4999}, {17, 3, 17, 3}}},
      // Two fifths above 10000: the last source row up to (y + 1) * 5 / 2, column x * 5 / 2.
      {12000, 100, 4800, 40, {{0, 0, 0, 1}, {1, 1, 2, 4}, {4799, 39, 11997, 99}}},
      // Never below one pixel each way.
      {6000, 3, 1500, 1, {{0, 0, 0, 2}, {3, 0, 12, 2}}},
  };
  for (const Case& c : cases) {
    const std::string dict = "<< /Width " + std::to_string(c.w) + " /Height " +
                             std::to_string(c.h) +
                             " /ColorSpace /DeviceGray /BitsPerComponent 1 >>";
    auto stream = vxtest::MakeImageStream(dict, PatternData(c.w, c.h));
    TvxPDImage image(nullptr, nullptr, stream.get());
    BmpImage bmp;
    ASSERT_TRUE(image.DecodeToBitmap(bmp, false)) << c.w << "x" << c.h;
    EXPECT_EQ(bmp.bitsPerPixel, 8);
    EXPECT_EQ(bmp.width, c.outW);
    EXPECT_EQ(bmp.height, c.outH);
    for (const auto& p : c.picks)
      EXPECT_EQ(bmp.Row(p[1])[p[0]], Pattern(p[2], p[3]) * 255)
          << c.w << "x" << c.h << " at " << p[0] << "," << p[1];
  }
}

// What a hostile image does: decodes or not, and with which first pixel (RGBA) when it does.
struct HostileCase {
  const char* what;
  std::string dict;
  Bytes data;
  bool decodes;
  vxtest::Rgba firstPixel;
};

std::vector<HostileCase> HostileCases() {
  const std::string gray = " /ColorSpace /DeviceGray /BitsPerComponent 8";
  return {
      {"width 0", "/Width 0 /Height 5" + gray, Bytes(5, 1), false, {}},
      {"width -5", "/Width -5 /Height 5" + gray, Bytes(5, 1), false, {}},
      {"width 2^30", "/Width 1073741824 /Height 1" + gray, Bytes(5, 1), false, {}},
      {"one-bit width 2^30",
       "/Width 1073741824 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1",
       {},
       false,
       {}},
      {"100000 squared", "/Width 100000 /Height 100000" + gray, {}, false, {}},
      {"no height", "/Width 4" + gray, Bytes(4, 9), false, {}},
      {"height 0", "/Width 4 /Height 0" + gray, Bytes(4, 9), false, {}},
      {"32 bits",
       "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 32",
       Bytes(8, 9),
       false,
       {}},
      {"7 bits",
       "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 7",
       Bytes(2, 9),
       false,
       {}},
      {"no depth", "/Width 2 /Height 1 /ColorSpace /DeviceRGB", Bytes(6, 9), false, {}},
      {"no colour space", "/Width 2 /Height 1 /BitsPerComponent 8", Bytes(6, 9), false, {}},
      // Four bytes that are no JPEG must not be padded out to the declared 55 M pixels.
      {"JPEG without a frame header",
       "/Width 7300 /Height 7600 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
       Bytes{'1', '2', '3', '4'},
       false,
       {}},
      // JPEG 2000 data reach the image undecoded.
      {"JPEG 2000",
       "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode",
       Bytes(12, 9),
       false,
       {}},
      {"pattern space",
       "/Width 2 /Height 1 /ColorSpace [/Pattern] /BitsPerComponent 8",
       Bytes(2, 9),
       false,
       {}},
      {"mask without depth",
       "/Width 8 /Height 1 /ImageMask true",
       Bytes{0x7F},
       true,
       {0, 0, 0, 255}},
      {"one bit without colour space",
       "/Width 8 /Height 1 /BitsPerComponent 1",
       Bytes{0x7F},
       true,
       {0, 0, 0, 255}},
      // A /Decode of the wrong length or kind keeps the default decode.
      {"decode too short",
       "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
       "/Decode [1 0]",
       Bytes{10, 20, 30},
       true,
       {10, 20, 30, 255}},
      {"decode not an array",
       "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
       "/Decode 7",
       Bytes{10, 20, 30},
       true,
       {10, 20, 30, 255}},
      // Short data read as bytes of 255, taken down to the depth.
      {"no data, 8 bits", "/Width 3 /Height 2" + gray, {}, true, {255, 255, 255, 255}},
      {"no data, 4 bits",
       "/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4",
       {},
       true,
       {255, 255, 255, 255}},
      {"no data, 2-bit indices",
       "/Width 3 /Height 2 /ColorSpace [/Indexed /DeviceRGB 3 <000000 FF0000 00FF00 0000FF>] "
       "/BitsPerComponent 2",
       {},
       true,
       {0, 0, 255, 255}},
      {"short lookup",
       "/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 3 <FF0000>] "
       "/BitsPerComponent 8",
       Bytes{3},
       true,
       {0, 0, 0, 255}},
      {"16-bit key on every component",
       "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16 "
       "/Mask [256 767 0 65535 0 65535]",
       Bytes{1, 0, 2, 0, 3, 0, 9, 0, 2, 0, 3, 0},
       true,
       {1, 2, 3, 0}},
  };
}

// Every case decodes, or refuses, without reading or allocating beyond its bounds.
void RunHostileTable() {
  for (const HostileCase& c : HostileCases()) {
    auto stream = vxtest::MakeImageStream("<< " + c.dict + " >>", c.data);
    ASSERT_TRUE(stream) << c.what;
    TvxPDImage image(nullptr, nullptr, stream.get());
    BmpImage bmp;
    EXPECT_EQ(image.DecodeToBitmap(bmp, true), c.decodes) << c.what;
    if (c.decodes) {
      ASSERT_GT(bmp.width, 0) << c.what;
      EXPECT_EQ(vxtest::ToRgba(bmp).pixels[0], c.firstPixel) << c.what;
    }
    TMemoryStream file;
    EXPECT_EQ(TvxPDImage(nullptr, nullptr, stream.get()).DecodeToStream(file), c.decodes) << c.what;
    TvxImageFormat format = TvxImageFormat::Bmp;
    TvxPDImage(nullptr, nullptr, stream.get()).SaveImageData(file, true, format);
  }
}

TEST(ImageHostile, DamagedDictionariesAndDataNeverCrash) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer reserves its shadow memory up front, so an address-space limit cannot be
  // set here; its allocator still reports any read or allocation out of bounds.
  RunHostileTable();
#else
  // Under a 2 GB address-space limit, in a child so the limit stays there.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{size_t{2} << 30, size_t{2} << 30};
    setrlimit(RLIMIT_AS, &limit);
    RunHostileTable();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

TEST(ImageHostile, MasksThatReachBackToTheirImageDecodeOnce) {
  // Object 1 is an image whose /Mask and /SMask name itself; object 2 a mask whose own /Mask
  // names object 1.
  vxtest::TestDoc doc(
      "1 0 obj\n<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Mask 1 0 R /SMask 1 0 R /Length 2 >>\nstream\nAB\nendstream\nendobj\n"
      "2 0 obj\n<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Mask 3 0 R /Length 2 >>\nstream\nAB\nendstream\nendobj\n"
      "3 0 obj\n<< /Width 2 /Height 1 /ImageMask true /Mask 2 0 R /SMask 2 0 R "
      "/Length 1 >>\nstream\n\x40\nendstream\nendobj\n");
  for (int num : {1, 2}) {
    auto* stream = AsStream(doc.GetObject(num));
    ASSERT_NE(stream, nullptr);
    TvxPDImage image(nullptr, nullptr, stream);
    BmpImage bmp;
    EXPECT_TRUE(image.DecodeToBitmap(bmp, true)) << num;
  }
}

Bytes LoadDct(const std::string& name) {
  const std::string s = vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/dct/" + name);
  return Bytes(s.begin(), s.end());
}

// A binary PGM or PPM's samples.
Bytes PnmSamples(const std::string& name) {
  const std::string s = vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/dct/" + name);
  int w = 0, h = 0, maxval = 0, consumed = 0;
  char kind = 0;
  std::sscanf(s.c_str(), "P%c %d %d %d%n", &kind, &w, &h, &maxval, &consumed);
  return Bytes(s.begin() + consumed + 1, s.end());
}

std::string JpegDict(const Bytes& jpeg, const std::string& extra) {
  // The frame header gives the size: the images here are small baseline or progressive files.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2)) {
      const int h = jpeg[i + 5] << 8 | jpeg[i + 6], w = jpeg[i + 7] << 8 | jpeg[i + 8];
      return "<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
             " /BitsPerComponent 8 /Filter /DCTDecode " + extra + " >>";
    }
  return "<< >>";
}

TEST(ImageJpeg, ThreeComponentXObjectsKeepTheirBytes) {
  const Bytes jpeg = LoadDct("rgb.jpg");
  for (const std::string cs : {"/ColorSpace /DeviceRGB", ""}) {
    auto stream = vxtest::MakeImageStream(JpegDict(jpeg, cs), jpeg);
    TvxPDImage image(nullptr, nullptr, stream.get());
    TMemoryStream out;
    TvxImageFormat format = TvxImageFormat::Bmp;
    ASSERT_TRUE(image.SaveImageData(out, true, format)) << cs;
    EXPECT_EQ(format, TvxImageFormat::Jpeg) << cs;
    EXPECT_EQ(out.Bytes(), jpeg) << cs;
    EXPECT_EQ(out.GetPosition(), 0);
  }
}

// Decoded through the engine's DCT decoder: the samples libjpeg gives for the same files,
// through the colour space.
TEST(ImageJpeg, InlineGrayAndCmykJpegsDecodeToBitmaps) {
  struct Case {
    const char* file;
    const char* colorSpace;
    bool isInline;
    const char* reference;  // libjpeg's samples
    int components;
  };
  const Case cases[] = {
      {"rgb.jpg", "/ColorSpace /DeviceRGB", true, "rgb.pnm", 3},
      {"gray.jpg", "/ColorSpace /DeviceGray", false, "gray.pnm", 1},
      {"gray.jpg", "", false, "gray.pnm", 1},
      {"cmyk_plain.jpg", "/ColorSpace /DeviceCMYK", false, "cmyk_plain.cmyk", 4},
  };
  for (const Case& c : cases) {
    const Bytes jpeg = LoadDct(c.file);
    auto stream = vxtest::MakeImageStream(JpegDict(jpeg, c.colorSpace), jpeg);
    TvxPDImage image(nullptr, nullptr, stream.get());
    image.SetInline(c.isInline);
    TMemoryStream out;
    TvxImageFormat format = TvxImageFormat::Jpeg;
    ASSERT_TRUE(image.SaveImageData(out, true, format)) << c.file;
    EXPECT_EQ(format, TvxImageFormat::Bmp) << c.file;
    const std::optional<BmpImage> bmp = DecodeBmp(out.Bytes().data(), out.Bytes().size());
    ASSERT_TRUE(bmp) << c.file;
    EXPECT_EQ(bmp->bitsPerPixel, 24);
    const vxtest::RgbaImage got = vxtest::ToRgba(*bmp);
    const Bytes ref = std::string(c.reference).ends_with(".cmyk")
                          ? [&] {
                              const std::string s = vxtest::ReadFile(
                                  std::string(RASTRIX_TEST_DATA_DIR) + "/dct/" + c.reference);
                              return Bytes(s.begin(), s.end());
                            }()
                          : PnmSamples(c.reference);
    ASSERT_EQ(ref.size(), got.pixels.size() * c.components) << c.file;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
      std::array<int, 3> want{};
      const uint8_t* s = ref.data() + i * c.components;
      if (c.components == 1) {
        want = {s[0], s[0], s[0]};
      } else if (c.components == 3) {
        want = {s[0], s[1], s[2]};
      } else {
        TvxColorComponents cmyk{};
        for (int k = 0; k < 4; ++k) cmyk[k] = DoubleToFixed(s[k] / 255.0);
        TvxRGB rgb{};
        DeviceCMYKSpace()->GetRGB(cmyk, rgb);
        for (int k = 0; k < 3; ++k) want[k] = (rgb[k] * 255 + 0x8000) >> 16;
      }
      for (int k = 0; k < 3; ++k)
        ASSERT_NEAR(got.pixels[i][k], want[k], 3) << c.file << " pixel " << i;
    }
  }
}

TEST(ImageJpeg, MaskedJpegsAreDecodedWithTheirMask) {
  const Bytes jpeg = LoadDct("rgb.jpg");
  auto stream = vxtest::MakeImageStream(
      JpegDict(jpeg, "/ColorSpace /DeviceRGB /Mask [0 255 0 255 0 255]"), jpeg);
  TvxPDImage image(nullptr, nullptr, stream.get());
  EXPECT_TRUE(image.HasMaskEntry());
  BmpImage bmp;
  ASSERT_TRUE(image.DecodeToBitmap(bmp, true));
  // Every colour lies inside the key: nothing is drawn.
  for (const vxtest::Rgba& p : vxtest::ToRgba(bmp).pixels) ASSERT_EQ(p[3], 0);
}

}  // namespace

namespace {

using namespace vx;

std::string Jbig2File(const std::string& name) {
  return vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/filters/jbig2/" + name);
}

// JBIG2 pages arrive as the filter's bitmap: the file itself, or pixels black where the PBM
// written by an independent encoder has a 1; an image mask paints those with the fill colour.
TEST(ImageJbig2, PagesArriveAsTheFiltersBitmap) {
  const std::string jb2 = Jbig2File("generic.jb2");
  const std::string pbm = Jbig2File("generic.pbm");
  int w = 0, h = 0, consumed = 0;
  ASSERT_EQ(std::sscanf(pbm.c_str(), "P4 %d %d%n", &w, &h, &consumed), 2);
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(pbm.data()) + consumed + 1;
  auto black = [&](int x, int y) { return (bits[y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; };
  for (const bool mask : {false, true}) {
    const std::string dict =
        "<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
        (mask ? " /ImageMask true" : " /ColorSpace /DeviceGray /BitsPerComponent 1") +
        " /Filter /JBIG2Decode >>";
    auto stream = vxtest::MakeImageStream(dict, Bytes(jb2.begin(), jb2.end()));
    TvxPDImage image(nullptr, nullptr, stream.get());
    image.SetFillColor({kFixedOne, 0, 0});
    TMemoryStream file;
    ASSERT_TRUE(image.DecodeToStream(file));
    EXPECT_EQ(file.Bytes(),
              static_cast<TvxJBIG2Stream*>(stream->GetStream())->GetBitmapStream()->Bytes());
    BmpImage bmp;
    ASSERT_TRUE(image.DecodeToBitmap(bmp, true));
    const vxtest::RgbaImage got = vxtest::ToRgba(bmp);
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const vxtest::Rgba want =
            mask ? (black(x, y) ? vxtest::Rgba{255, 0, 0, 255} : vxtest::Rgba{255, 255, 255, 0})
                 : (black(x, y) ? vxtest::Rgba{0, 0, 0, 255} : vxtest::Rgba{255, 255, 255, 255});
        ASSERT_EQ(got.At(x, y), want) << mask << " at " << x << "," << y;
      }
    // The device gets a gray page as its levels, a mask as its bits, set where it paints.
    TvxDeviceImage device;
    ASSERT_TRUE(image.PrepareForDevice(device));
    EXPECT_EQ(device.gray, !mask);
    EXPECT_EQ(device.stencil, mask);
    ASSERT_EQ(device.pixels.bitsPerPixel, mask ? 1 : 8);
    if (mask) EXPECT_EQ(device.paint, 0xFFFF0000u);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* row = device.pixels.Row(y);
        if (mask)
          ASSERT_EQ((row[x / 8] >> (7 - x % 8)) & 1, black(x, y)) << x << "," << y;
        else
          ASSERT_EQ(row[x], black(x, y) ? 0 : 255) << x << "," << y;
      }
  }
}

}  // namespace

namespace {

using namespace vx;

// The device gets a JPEG XObject's file when drawing it as stored shows the image; pixels
// otherwise.
TEST(ImageJpeg, TheDeviceGetsTheFileOnlyWhenItShowsTheImage) {
  const Bytes rgb = LoadDct("rgb.jpg");
  const Bytes gray = LoadDct("gray.jpg");
  struct Case {
    const Bytes* jpeg;
    std::string extra;
    bool isInline;
    bool whole;
  } cases[] = {
      {&rgb, "/ColorSpace /DeviceRGB", false, true},
      {&rgb, "", false, true},
      {&rgb, "/ColorSpace /DeviceRGB /Decode [0 1 0 1 0 1]", false, true},
      {&rgb, "/ColorSpace /DeviceRGB", true, false},
      {&rgb, "/ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]", false, false},
      {&rgb, "/ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>]", false, false},
      {&rgb, "/ColorSpace /DeviceRGB /Mask [0 0 0 0 0 0]", false, false},
      {&gray, "/ColorSpace /DeviceGray", false, false},
  };
  for (const Case& c : cases) {
    auto stream = vxtest::MakeImageStream(JpegDict(*c.jpeg, c.extra), *c.jpeg);
    TvxPDImage image(nullptr, nullptr, stream.get());
    image.SetInline(c.isInline);
    TvxDeviceImage out;
    ASSERT_TRUE(image.PrepareForDevice(out)) << c.extra;
    EXPECT_EQ(out.IsJpeg(), c.whole) << c.extra << " inline " << c.isInline;
    if (c.whole)
      EXPECT_EQ(out.jpeg, *c.jpeg);
    else  // a gray JPEG's pixels are its gray levels
      EXPECT_EQ(out.pixels.bitsPerPixel, c.jpeg == &gray ? 8 : 32) << c.extra;
  }
}

}  // namespace

namespace {

using namespace vx;

// A soft mask's /Decode maps every byte: with [1 0], 0, 1 and 200 give alpha 255, 254 and 55.
// Without /Decode the byte is the alpha.
TEST(ImageSoftMask, DecodeMapsEveryByte) {
  for (const bool inverted : {false, true}) {
    vxtest::TestDoc doc(std::string("1 0 obj\n<< /Width 3 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8") +
                        (inverted ? " /Decode [1 0]" : "") + " /Length 3 >>\nstream\n" +
                        std::string("\x00\x01\xC8", 3) + "\nendstream\nendobj\n");
    auto image = vxtest::MakeImageStream(
        "<< /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 1 0 R >>",
        Bytes{9, 9, 9}, &doc);
    TvxPDImage decoded(nullptr, nullptr, image.get());
    BmpImage bmp;
    ASSERT_TRUE(decoded.DecodeToBitmap(bmp, true));
    const vxtest::RgbaImage got = vxtest::ToRgba(bmp);
    const std::array<int, 3> want = inverted ? std::array{255, 254, 55} : std::array{0, 1, 200};
    for (int x = 0; x < 3; ++x) EXPECT_EQ(got.At(x, 0)[3], want[x]) << inverted << " " << x;
  }
}

// A soft mask finer than its image keeps its own resolution: the bitmap takes the mask's
// grid, the image's colours spread over it.
TEST(ImageSoftMask, SampledAtItsOwnResolution) {
  vxtest::TestDoc doc(
      "1 0 obj\n<< /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 8 "
      ">>\nstream\n" +
      std::string("\x00\x55\xAA\xFF\xFF\xAA\x55\x00", 8) + "\nendstream\nendobj\n");
  auto image = vxtest::MakeImageStream(
      "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 1 0 R >>",
      Bytes{10, 200}, &doc);
  TvxPDImage decoded(nullptr, nullptr, image.get());
  BmpImage bmp;
  ASSERT_TRUE(decoded.DecodeToBitmap(bmp, true));
  const vxtest::RgbaImage got = vxtest::ToRgba(bmp);
  ASSERT_EQ(got.width, 4);
  ASSERT_EQ(got.height, 2);
  const int alpha[2][4] = {{0, 0x55, 0xAA, 0xFF}, {0xFF, 0xAA, 0x55, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(got.At(x, y)[3], alpha[y][x]) << x << "," << y;
      EXPECT_EQ(got.At(x, y)[0], x < 2 ? 10 : 200) << x << "," << y;
    }
}

}  // namespace

namespace {

using namespace vx;

// A /Mask stream that is not declared an image mask holds gray levels and is read as a soft
// mask; one that is, as a stencil that paints where its samples are 0.
TEST(ImageMaskStream, UndeclaredMasksAreSoftMasks) {
  for (const bool declared : {false, true}) {
    const std::string mask =
        declared ? "/ImageMask true /Length 1 >>\nstream\n" + std::string("\x40", 1)
                 : "/ColorSpace /DeviceGray /BitsPerComponent 8 /Length 2 >>\nstream\n" +
                       std::string("\x00\xFF", 2);
    vxtest::TestDoc doc("1 0 obj\n<< /Width 2 /Height 1 " + mask + "\nendstream\nendobj\n");
    auto image = vxtest::MakeImageStream(
        "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 1 0 R >>",
        Bytes{9, 9}, &doc);
    TvxPDImage decoded(nullptr, nullptr, image.get());
    BmpImage bmp;
    ASSERT_TRUE(decoded.DecodeToBitmap(bmp, true));
    const vxtest::RgbaImage got = vxtest::ToRgba(bmp);
    EXPECT_EQ(got.At(0, 0)[3], declared ? 255 : 0) << declared;
    EXPECT_EQ(got.At(1, 0)[3], declared ? 0 : 255) << declared;
  }
}

}  // namespace

namespace {

using namespace vx;

// A stencil /Mask gives the same alpha whatever the fill colour in force, raw, Flate or JBIG2
// coded: the bits of generic.jb2 (a 1 in its PBM paints).
TEST(ImageMaskStream, StencilAlphaOwesNothingToTheFill) {
  const std::string jb2 = Jbig2File("generic.jb2");
  const std::string pbm = Jbig2File("generic.pbm");
  int w = 0, h = 0, consumed = 0;
  ASSERT_EQ(std::sscanf(pbm.c_str(), "P4 %d %d%n", &w, &h, &consumed), 2);
  const std::string bits = pbm.substr(static_cast<size_t>(consumed) + 1);
  auto black = [&](int x, int y) {
    return (static_cast<uint8_t>(bits[y * ((w + 7) / 8) + x / 8]) >> (7 - x % 8)) & 1;
  };
  const Bytes packed =
      TvxFlateEncode::Compress(reinterpret_cast<const uint8_t*>(bits.data()), bits.size(), 9);
  const std::string flate(packed.begin(), packed.end());
  const std::string size = "/Width " + std::to_string(w) + " /Height " + std::to_string(h);
  const std::vector<std::pair<std::string, std::string>> masks = {
      {"/Decode [1 0]", bits},
      {"/Decode [1 0] /Filter /FlateDecode", flate},
      {"/Filter /JBIG2Decode", jb2},
  };
  const TvxRGB fills[] = {{0, 0, 0}, {kFixedOne, kFixedOne, kFixedOne}, {0, 0, kFixedOne}};
  for (const auto& [entries, data] : masks) {
    vxtest::TestDoc doc("1 0 obj\n<< " + size + " /ImageMask true " + entries + " /Length " +
                        std::to_string(data.size()) + " >>\nstream\n" + data +
                        "\nendstream\nendobj\n");
    for (const TvxRGB& fill : fills) {
      auto stream = vxtest::MakeImageStream(
          "<< " + size + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 1 0 R >>",
          Bytes(static_cast<size_t>(w * h), 128), &doc);
      TvxPDImage image(nullptr, nullptr, stream.get());
      image.SetFillColor(fill);
      BmpImage bmp;
      ASSERT_TRUE(image.DecodeToBitmap(bmp, true)) << entries;
      const vxtest::RgbaImage got = vxtest::ToRgba(bmp);
      ASSERT_EQ(got.width, w);
      ASSERT_EQ(got.height, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(got.At(x, y)[3], black(x, y) ? 255 : 0)
              << entries << " fill blue " << fill[2] << " at " << x << "," << y;
    }
  }
}

// Images longer than the graphics layer draws are reduced to its side, each kept pixel the
// source pixel at or before its place.
TEST(ImageReduction, SidesBeyondTheGraphicsLayerAreReduced) {
  const int32_t longSide = 40000;
  for (const bool wide : {true, false}) {
    Bytes data(static_cast<size_t>(longSide));
    for (int32_t i = 0; i < longSide; ++i) data[i] = static_cast<uint8_t>(i * 7 % 251);
    const std::string dict = wide ? "<< /Width 40000 /Height 1 " : "<< /Width 1 /Height 40000 ";
    auto stream =
        vxtest::MakeImageStream(dict + "/ColorSpace /DeviceGray /BitsPerComponent 8 >>", data);
    TvxPDImage image(nullptr, nullptr, stream.get());
    TvxDeviceImage out;
    ASSERT_TRUE(image.PrepareForDevice(out));
    const vxtest::RgbaImage got = vxtest::ToRgba(out.pixels);
    const int32_t side = limits::kDeviceImageSide;
    ASSERT_EQ(got.width, wide ? side : 1);
    ASSERT_EQ(got.height, wide ? 1 : side);
    for (int32_t i = 0; i < side; ++i) {
      const int64_t source = int64_t{i} * longSide / side;
      ASSERT_EQ(got.pixels[i][0], source * 7 % 251) << wide << " " << i;
    }
  }
}

// A one-bit image still longer than the graphics layer draws once its band has shrunk it
// reaches the device as 32-bit pixels reduced to the layer's side, not as gray levels; one
// that fits, as its gray levels.
TEST(ImageReduction, OneBitImagesBeyondTheGraphicsLayerReachItAsPixels) {
  for (const int32_t w : {50000, 16000}) {
    auto stream =
        vxtest::MakeImageStream("<< /Width " + std::to_string(w) +
                                    " /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                                PatternData(w, 3));
    TvxPDImage image(nullptr, nullptr, stream.get());
    TvxDeviceImage out;
    ASSERT_TRUE(image.PrepareForDevice(out)) << w;
    const bool fits = w * 2 / 5 <= limits::kDeviceImageSide;
    EXPECT_EQ(out.gray, fits) << w;
    EXPECT_EQ(out.pixels.bitsPerPixel, fits ? 8 : 32) << w;
    EXPECT_EQ(out.pixels.width, fits ? w * 2 / 5 : limits::kDeviceImageSide) << w;
  }
}

}  // namespace

namespace {

using namespace vx;

Bytes Samples(int32_t w, int32_t h, int components, int salt) {
  Bytes data(size_t(w) * h * components);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c)
        data[(size_t(y) * w + x) * components + c] =
            uint8_t((x * (3 + c) + y * (5 + 2 * c) + salt * c) ^ (x >> 4));
  return data;
}

vxtest::RgbaImage Decoded(const std::string& dict, const Bytes& data, bool argb,
                          TvxPDBaseDoc* doc = nullptr) {
  auto stream = vxtest::MakeImageStream(dict, data, doc);
  TvxPDImage image(nullptr, nullptr, stream.get());
  BmpImage bmp;
  EXPECT_TRUE(image.DecodeToBitmap(bmp, argb)) << dict;
  return vxtest::ToRgba(bmp);
}

// Images of a million pixels and more convert their rows on a second thread while the rows
// after are decoded. Their pixels are those the row-by-row decoding of the bitmap files gives,
// opaque.
TEST(ImageLarge, RowsConvertedAlongsideGiveThePixelsOfRowByRow) {
  const int32_t w = 1100, h = 1000;
  std::string palette;
  for (int i = 0; i < 256; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", i, (i * 7) & 255, 255 - i);
    palette += hex;
  }
  const std::string size = "/Width " + std::to_string(w) + " /Height " + std::to_string(h);
  const struct {
    const char* what;
    std::string dict;
    Bytes data;
  } cases[] = {
      {"CMYK", "<< " + size + " /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>",
       Samples(w, h, 4, 50)},
      {"RGB", "<< " + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", Samples(w, h, 3, 9)},
      {"Indexed",
       "<< " + size + " /ColorSpace [/Indexed /DeviceRGB 255 <" + palette +
           ">] /BitsPerComponent 8 >>",
       Samples(w, h, 1, 0)},
      {"one-bit gray",
       "<< " + size + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0] >>",
       PatternData(w, h)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const vxtest::RgbaImage argb = Decoded(c.dict, c.data, true);
    const vxtest::RgbaImage file = Decoded(c.dict, c.data, false);
    ASSERT_EQ(argb.width, w);
    ASSERT_EQ(argb.height, h);
    ASSERT_EQ(file.pixels.size(), argb.pixels.size());
    size_t wrong = 0;
    for (size_t i = 0; i < argb.pixels.size(); ++i) wrong += argb.pixels[i] != file.pixels[i];
    EXPECT_EQ(wrong, 0u);
  }
}

// A large stencil mask: where a sample is 0 the fill colour paints, elsewhere nothing.
TEST(ImageLarge, StencilMaskAlongside) {
  const int32_t w = 1100, h = 1000;
  auto stream = vxtest::MakeImageStream(
      "<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) + " /ImageMask true >>",
      PatternData(w, h));
  TvxPDImage image(nullptr, nullptr, stream.get());
  BmpImage bmp;
  ASSERT_TRUE(image.DecodeToBitmap(bmp, true, TvxRGB{0x10000, 0x8000, 0}));
  const vxtest::RgbaImage got = vxtest::ToRgba(bmp);
  ASSERT_EQ(got.width, w);
  ASSERT_EQ(got.height, h);
  size_t wrong = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      wrong += got.At(x, y) !=
               (Pattern(x, y) ? vxtest::Rgba{255, 255, 255, 0} : vxtest::Rgba{255, 128, 0, 255});
  EXPECT_EQ(wrong, 0u);
}

// A soft mask finer than its image (2 and 2.5 times): the bitmap takes the mask's grid, each
// image pixel spread over it, the alpha the mask's own.
TEST(ImageLarge, SoftMaskFinerThanTheImageAlongside) {
  const int32_t w = 600, h = 400, mw = 1200, mh = 1000;
  const Bytes mask = Samples(mw, mh, 1, 0);
  vxtest::TestDoc doc("1 0 obj\n<< /Width " + std::to_string(mw) + " /Height " +
                      std::to_string(mh) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
                      std::to_string(mask.size()) + " >>\nstream\n" +
                      std::string(mask.begin(), mask.end()) + "\nendstream\nendobj\n");
  const std::string image = "/Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                            " /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const Bytes colors = Samples(w, h, 3, 9);
  const vxtest::RgbaImage got = Decoded("<< " + image + " /SMask 1 0 R >>", colors, true, &doc);
  const vxtest::RgbaImage plain = Decoded("<< " + image + " >>", colors, false);
  ASSERT_EQ(got.width, mw);
  ASSERT_EQ(got.height, mh);
  size_t wrong = 0;
  for (int32_t y = 0; y < mh; ++y)
    for (int32_t x = 0; x < mw; ++x) {
      vxtest::Rgba want = plain.At(x * w / mw, y * h / mh);
      want[3] = mask[size_t(y) * mw + x];
      wrong += got.At(x, y) != want;
    }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
