// Image decoding against the hand-made images of tests/data/render/images/make_fixtures.py:
// the pixels the script computed from the samples it wrote, and what poppler's pdfimages
// extracts from the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/platform_stream.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"
#include "engine/render/image.h"
#include "render/image_support.h"
#include "support/json.h"

namespace {

using namespace vx;
using vxtest::Json;
using vxtest::RgbaImage;

std::unique_ptr<TvxPDDocument> LoadDecodePdf() {
  auto doc = std::make_unique<TvxPDDocument>();
  doc->Load(
      std::make_shared<TFileStream>(vxtest::ImageDataPath("decode.pdf"), TFileStream::Mode::Read));
  return doc;
}

// The image XObject /Im0 of a page.
TvxPDStream* PageImage(TvxPDDocument& doc, int page) {
  TvxPDDictionary* resources = AsDictionary(doc.GetPage(page)->GetObject()->GetValue("Resources"));
  TvxPDDictionary* xobjects = resources ? AsDictionary(resources->GetValue("XObject")) : nullptr;
  return xobjects ? AsStream(xobjects->GetValue("Im0")) : nullptr;
}

void ExpectNear(const RgbaImage& got, const RgbaImage& want, const std::string& what,
                bool alphaToo = true) {
  ASSERT_EQ(got.width, want.width) << what;
  ASSERT_EQ(got.height, want.height) << what;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      for (int c = 0; c < (alphaToo ? 4 : 3); ++c)
        ASSERT_NEAR(got.At(x, y)[c], want.At(x, y)[c], 2)
            << what << " pixel " << x << "," << y << " channel " << c;
}

class DecodeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = LoadDecodePdf();
    cases_ = Json::Parse(vxtest::ReadFile(vxtest::ImageDataPath("cases.json")));
  }

  // The image of a case, inline ones built from the dictionary and data the script used.
  std::unique_ptr<TvxPDImage> MakeImage(const Json& c) {
    TvxPDStream* stream = nullptr;
    if (c["inline"].boolean) {
      inlineStreams_.push_back(vxtest::MakeImageStream("<< " + c["inline_dict"].text + " >>",
                                                       vxtest::HexBytes(c["inline_data"].text)));
      stream = inlineStreams_.back().get();
    } else {
      stream = PageImage(*doc_, static_cast<int>(c["page"].number));
    }
    EXPECT_NE(stream, nullptr);
    auto image = std::make_unique<TvxPDImage>(doc_.get(), nullptr, stream);
    image->SetInline(c["inline"].boolean);
    if (c.Has("fill"))
      image->SetFillColor({static_cast<int32_t>(c["fill"][0].number) * 0x10000 / 255,
                           static_cast<int32_t>(c["fill"][1].number) * 0x10000 / 255,
                           static_cast<int32_t>(c["fill"][2].number) * 0x10000 / 255});
    return image;
  }

  std::unique_ptr<TvxPDDocument> doc_;
  Json cases_;
  std::vector<std::unique_ptr<TvxPDStream>> inlineStreams_;
};

TEST_F(DecodeTable, PixelsMatchTheScriptsSamplesAndPdfimages) {
  ASSERT_GE(cases_.items.size(), 19u);
  for (const Json& c : cases_.items) {
    const std::string name = c["name"].text;
    const RgbaImage want = vxtest::ReadPam(vxtest::ImageDataPath("expected/" + name + ".pam"));
    BmpImage argb;
    ASSERT_TRUE(MakeImage(c)->DecodeToBitmap(argb, true)) << name;
    EXPECT_EQ(argb.bitsPerPixel, 32) << name;
    const RgbaImage got = vxtest::ToRgba(argb);
    ExpectNear(got, want, name);

    if (!c.Has("poppler")) continue;  // CMYK: the engine's own conversion table
    const std::string pop = vxtest::ImageDataPath("poppler/" + name + ".pam");
    if (std::filesystem::exists(pop)) {
      // Colours wherever the pixel is drawn.
      const RgbaImage ref = vxtest::ReadPam(pop);
      ASSERT_EQ(ref.pixels.size(), got.pixels.size()) << name;
      for (size_t i = 0; i < got.pixels.size(); ++i)
        if (got.pixels[i][3] != 0) {
          for (int ch = 0; ch < 3; ++ch)
            ASSERT_NEAR(got.pixels[i][ch], ref.pixels[i][ch], 2) << name << " pixel " << i;
        }
    }
    if (c.Has("poppler_mask")) {
      const RgbaImage mask =
          vxtest::ReadPam(vxtest::ImageDataPath("poppler/" + name + "_mask.pam"));
      if (mask.pixels.size() != got.pixels.size()) continue;  // a smaller soft mask
      const std::string mode = c["poppler_mask"].text;
      for (size_t i = 0; i < got.pixels.size(); ++i) {
        // pdfimages writes a stencil white where its sample is 0, whatever /Decode says.
        const int alpha = mode == "stencil_inverted" ? 255 - mask.pixels[i][0] : mask.pixels[i][0];
        ASSERT_NEAR(got.pixels[i][3], alpha, 2) << name << " mask pixel " << i;
      }
    }
  }
}

TEST_F(DecodeTable, BitmapFilesHoldTheSamePixelsAtTheirDepth) {
  for (const Json& c : cases_.items) {
    const std::string name = c["name"].text;
    std::unique_ptr<TvxPDImage> image = MakeImage(c);
    TMemoryStream file;
    ASSERT_TRUE(image->DecodeToStream(file)) << name;
    EXPECT_EQ(file.GetPosition(), 0) << name;
    const std::optional<BmpImage> bmp = DecodeBmp(file.Bytes().data(), file.Bytes().size());
    ASSERT_TRUE(bmp) << name;
    // One-bit gray images are 8-bit gray levels, masked ones carry alpha, the rest are RGB.
    const bool oneBitGray = name.rfind("gray1", 0) == 0;
    const bool masked = c.Has("fill") || name.find("colorkey") != std::string::npos ||
                        name.find("mask") != std::string::npos;
    EXPECT_EQ(bmp->bitsPerPixel, oneBitGray ? 8 : masked ? 32 : 24) << name;
    const RgbaImage want = vxtest::ReadPam(vxtest::ImageDataPath("expected/" + name + ".pam"));
    ExpectNear(vxtest::ToRgba(*bmp), want, name, masked);
    if (oneBitGray) {
      for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(bmp->palette[i], i * 0x010101u) << name;
    }
  }
}

// What the device draws: images of gray samples (one-bit, of 4 and 8 bits, inline) as their
// gray levels (rows padded to 4 bytes), image masks as their bits (set where they paint, rows
// padded to 4 bytes), every other image, masked ones included, as 32-bit pixels; the levels are
// the grays of the 32-bit pixels, the bits their painted pixels (the rest transparent white).
TEST_F(DecodeTable, GrayImagesReachTheDeviceAsGrayLevels) {
  int grays = 0, stencils = 0;
  for (const Json& c : cases_.items) {
    const std::string name = c["name"].text;
    TvxDeviceImage device;
    ASSERT_TRUE(MakeImage(c)->PrepareForDevice(device)) << name;
    if (device.IsJpeg()) continue;
    const bool gray = name.rfind("gray", 0) == 0 || name.find("_gray_") != std::string::npos;
    const bool stencil = name.rfind("imagemask", 0) == 0 || name == "inline_mask";
    EXPECT_EQ(device.gray, gray) << name;
    EXPECT_EQ(device.stencil, stencil) << name;
    EXPECT_EQ(device.pixels.bitsPerPixel, gray ? 8 : stencil ? 1 : 32) << name;
    if (!device.gray && !device.stencil) continue;
    grays += device.gray;
    stencils += device.stencil;
    BmpImage argb;
    ASSERT_TRUE(MakeImage(c)->DecodeToBitmap(argb, true)) << name;
    ASSERT_EQ(device.pixels.width, argb.width) << name;
    ASSERT_EQ(device.pixels.height, argb.height) << name;
    EXPECT_EQ(device.pixels.Stride() % 4, 0) << name;
    for (int32_t y = 0; y < argb.height; ++y)
      for (int32_t x = 0; x < argb.width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, argb.Row(y) + 4 * x, 4);
        const uint8_t* row = device.pixels.Row(y);
        const uint32_t held = device.gray                       ? row[x] * 0x010101u | 0xFF000000u
                              : (row[x / 8] >> (7 - x % 8)) & 1 ? device.paint
                                                                : 0x00FFFFFFu;
        ASSERT_EQ(held, pixel) << name << " at " << x << "," << y;
      }
  }
  EXPECT_EQ(grays, 5);
  EXPECT_EQ(stencils, 3);
}

// Image masks held as bits whatever their /Decode and width, bits beyond a row's last pixel
// clear; one whose samples decode to a mid gray (which the 32-bit pixels show) stays 32-bit.
TEST(DeviceStencils, ImageMasksAreHeldAsTheBitsTheyPaint) {
  struct Case {
    std::string decode;
    int width;
    bool stencil;
  };
  const Case cases[] = {{"", 13, true},
                        {"/Decode [1 0]", 13, true},
                        {"/Decode [0 1]", 16, true},
                        {"/Decode [1 1]", 3, true},
                        {"/Decode [0 0.5]", 13, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.decode + " width " + std::to_string(k.width));
    const int rowBytes = (k.width + 7) / 8, height = 5;
    vx::Bytes data;
    for (int i = 0; i < rowBytes * height; ++i) data.push_back(uint8_t(i * 37 + 11));
    const std::unique_ptr<vx::TvxPDStream> stream =
        vxtest::MakeImageStream("<< /Width " + std::to_string(k.width) + " /Height " +
                                    std::to_string(height) + " /ImageMask true " + k.decode + " >>",
                                data);
    TvxPDImage image(nullptr, nullptr, stream.get());
    const vx::TvxRGB fill{0x3000, 0x8000, 0xF000};
    TvxDeviceImage device;
    ASSERT_TRUE(image.PrepareForDevice(device, fill));
    EXPECT_EQ(device.stencil, k.stencil);
    BmpImage argb;
    ASSERT_TRUE(image.DecodeToBitmap(argb, true, fill));
    if (!k.stencil) {
      EXPECT_EQ(device.pixels.bitsPerPixel, 32);
      EXPECT_EQ(device.pixels.pixels, argb.pixels);
      continue;
    }
    ASSERT_EQ(device.pixels.bitsPerPixel, 1);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = device.pixels.Row(y);
      for (int32_t x = 0; x < rowBytes * 8; ++x) {
        const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
        if (x >= k.width) {
          EXPECT_FALSE(set) << "padding bit " << x << " of row " << y;
          continue;
        }
        uint32_t pixel;
        std::memcpy(&pixel, argb.Row(y) + 4 * x, 4);
        ASSERT_EQ(set ? device.paint : 0x00FFFFFFu, pixel) << x << "," << y;
      }
    }
  }
}

TEST_F(DecodeTable, ColourKeysMarkTheImageAsAMask) {
  for (const Json& c : cases_.items) {
    if (c["name"].text.find("colorkey") == std::string::npos) continue;
    std::unique_ptr<TvxPDImage> image = MakeImage(c);
    EXPECT_FALSE(image->IsImageMask());
    BmpImage bmp;
    ASSERT_TRUE(image->DecodeToBitmap(bmp, true));
    EXPECT_TRUE(image->HasColorKeyMask());
    EXPECT_TRUE(image->IsImageMask());
  }
}

}  // namespace
