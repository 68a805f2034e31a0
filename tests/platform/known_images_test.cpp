// A recording remembers where it stored each opaque image, so playback can take the image itself
// instead of reading its pixels back from the bytes: every remembered offset is the offset of
// that image's first object record, whatever records were waiting before it and whether the
// image fits one record or is split over several. A recording that holds its images keeps no
// pixels in its records and draws as one that stores them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "engine/base/exceptions.h"
#include "platform/graphics/emf_records.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_surfaces.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/metafile_recorder.h"

namespace {

using namespace vx::gfx;

// Offsets of the first record of every image object, found by walking the EMF comment records
// and the EMF+ records inside them.
std::vector<size_t> ImageObjectOffsets(const vx::Bytes& emf) {
  std::vector<size_t> offsets;
  size_t partsLeft = 0;  // bytes of the split object still to come
  size_t at = 0;
  while (at + 8 <= emf.size()) {
    uint32_t type, size;
    std::memcpy(&type, &emf[at], 4);
    std::memcpy(&size, &emf[at + 4], 4);
    if (size < 8 || at + size > emf.size()) break;
    if (type == emf::kEmrComment && size >= 16) {
      for (size_t p = at + 16; p + 12 <= at + size;) {
        uint16_t plusType, flags;
        uint32_t plusSize;
        std::memcpy(&plusType, &emf[p], 2);
        std::memcpy(&flags, &emf[p + 2], 2);
        std::memcpy(&plusSize, &emf[p + 4], 4);
        if (plusSize < 12) break;
        if (plusType == emf::kPlusObject && (flags >> 8 & 0x7F) == emf::kObjImage) {
          // A split object's parts each carry the total size of the object before its bytes.
          const size_t part = plusSize - 12 - ((flags & emf::kFlagContinued) ? 4 : 0);
          if (partsLeft == 0) {
            offsets.push_back(p);
            uint32_t total = uint32_t(part);
            if (flags & emf::kFlagContinued) std::memcpy(&total, &emf[p + 12], 4);
            partsLeft = total;
          }
          partsLeft -= std::min(partsLeft, part);
        }
        p += plusSize;
      }
    }
    at += size;
  }
  return offsets;
}

// Opaque pixels that do not compress, so that a large image is split in every kind of file.
ImagePtr Opaque(int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  uint32_t seed = 12345;
  for (uint32_t& p : pixels) p = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
  return Image::FromPixels(width, height, std::move(pixels));
}

// How a recording stores its images: compressed for saving, raw for playing, or held.
struct Storage {
  bool playedOnly, imagesHeld;
  const char* name;
};
constexpr Storage kStorages[] = {
    {false, false, "saved"}, {true, false, "played"}, {true, true, "held"}};

TEST(KnownImages, OffsetsAreThoseOfTheImageRecords) {
  for (MetafileType type : {MetafileType::EmfPlusOnly, MetafileType::EmfPlusDual}) {
    for (const Storage& storage : kStorages) {
      SCOPED_TRACE(testing::Message() << int(type) << " " << storage.name);
      RecordingGraphics g(type, 400, 400, 96, 96, storage.playedOnly, storage.imagesHeld);
      // A small image after waiting records, a split one after waiting records, a small one
      // right after the split one, and a split one first in a group.
      const ImagePtr images[] = {Opaque(8, 8), Opaque(200, 200), Opaque(4, 4), Opaque(150, 150)};
      for (const ImagePtr& image : images) {
        g.Save();
        g.TranslateWorldTransform(1, 2);
        g.DrawImage(image, RectF{0, 0, 10, 10},
                    RectF{0, 0, float(image->Width()), float(image->Height())});
      }
      const MetafilePtr mf = g.Finish();
      const std::vector<size_t> offsets = ImageObjectOffsets(mf->Data());
      ASSERT_EQ(offsets.size(), std::size(images));
      for (size_t i = 0; i < offsets.size(); ++i)
        EXPECT_EQ(mf->KnownImageAt(offsets[i]), images[i]) << "image " << i;
    }
  }
}

// Opaque and translucent pixels, drawn whole and faded, turned and scaled: a recording that
// holds its images plays to the pixels of one that stores them, its records hold none of
// them, and its bytes read back (where the images are not known) draw no image.
TEST(KnownImages, HeldImagesDrawAsStoredOnesWithoutTheirPixels) {
  std::vector<uint32_t> translucent(120 * 90);
  for (size_t i = 0; i < translucent.size(); ++i)
    translucent[i] = uint32_t(i * 2654435761u) >> 8 | uint32_t(i % 251) << 24;
  const ImagePtr images[] = {Opaque(160, 130), Image::FromPixels(120, 90, std::move(translucent))};
  const auto draw = [&](RecordingGraphics& g) {
    g.SetPageUnit(PageUnit::Pixel);
    g.FillRectangle(SolidBrush{0xFFFFFFFF}, RectF{0, 0, 60, 50});
    for (const ImagePtr& image : images) {
      const RectF source{0, 0, float(image->Width()), float(image->Height())};
      g.DrawImage(image, RectF{2, 3, 30, 20}, source);
      const RecordingGraphics::StateToken t = g.Save();
      g.RotateWorldTransform(23);
      const ImageAttributes faded{0.6f};
      g.DrawImage(image, RectF{20, 4, 35, 28}, source, &faded);
      g.Restore(t);
    }
  };
  MetafilePtr recorded[std::size(kStorages)];
  for (size_t k = 0; k < std::size(kStorages); ++k) {
    RecordingGraphics g(MetafileType::EmfPlusDual, 60, 50, 96, 96, kStorages[k].playedOnly,
                        kStorages[k].imagesHeld);
    draw(g);
    recorded[k] = g.Finish();
  }
  const vx::Bytes& held = recorded[2]->Data();
  EXPECT_LT(held.size(), 4096u);
  EXPECT_GT(recorded[1]->Data().size(), 160u * 130 * 4);
  EXPECT_EQ(ImageObjectOffsets(held).size(), 4u);
  for (int rotation : {0, 90}) {
    const Bitmap want = RenderMetafile(*recorded[0], 60, 50, rotation);
    EXPECT_NE(want.Pixel(12, 12) & 0xFFFFFF, 0xFFFFFFu);
    for (size_t k = 1; k < std::size(kStorages); ++k) {
      const Bitmap got = RenderMetafile(*recorded[k], 60, 50, rotation);
      EXPECT_EQ(std::memcmp(got.Data(), want.Data(), size_t(want.Stride()) * want.Height()), 0)
          << kStorages[k].name << " " << rotation;
    }
  }
  const Bitmap readBack = RenderMetafile(*Metafile::FromBytes(held), 60, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(readBack.Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
}

// A large image is made a surface in parts on several threads: every pixel, those of the last,
// shorter part included, premultiplied as one pass over the whole image gives it.
TEST(KnownImages, LargeImagesBecomeSurfacesAsOnePassMakesThem) {
  const int width = 700, height = 500;  // a part and a third
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  uint32_t seed = 1;
  for (uint8_t& b : pixels) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  for (const bool hasAlpha : {true, false}) {
    const SurfacePtr surface = SurfaceFromPixels(pixels.data(), width, height, hasAlpha);
    ASSERT_TRUE(surface);
    std::vector<uint32_t> whole(size_t(width) * height);
    ConvertPixels(pixels.data(), whole.size(), whole.data(), hasAlpha);
    cairo_surface_flush(surface.get());
    EXPECT_EQ(
        0, std::memcmp(cairo_image_surface_get_data(surface.get()), whole.data(), whole.size() * 4))
        << hasAlpha;
  }
}

// An image has alpha when any one pixel is less than opaque, wherever it lies: first, last, in
// a block of 64 or in the part after the blocks; an opaque image has none.
TEST(KnownImages, OnePixelLessThanOpaqueGivesTheImageAlpha) {
  const int width = 67, height = 3;  // three blocks and 9 more
  for (const int at : {-1, 0, 63, 64, 130, 191, 192, 200}) {
    std::vector<uint32_t> pixels(size_t(width) * height, 0xFF336699u);
    if (at >= 0) pixels[size_t(at)] = 0xFE336699u;
    const ImagePtr image = Image::FromPixels(width, height, std::move(pixels));
    EXPECT_EQ(image->HasAlpha(), at >= 0) << at;
  }
}

// An image with alpha made premultiplied for its player holds the pixels its surface would be
// converted to, and a held recording of it draws as one of the straight image; an opaque image
// stays as it is. A recording that would need the straight pixels back (saved, played from its
// bytes, or faded) refuses it.
TEST(KnownImages, PremultipliedImagesDrawAsStraightOnes) {
  const int width = 37, height = 23;
  std::vector<uint32_t> straight(size_t(width) * height);
  for (size_t i = 0; i < straight.size(); ++i)
    straight[i] = uint32_t(i * 2654435761u) >> 8 | uint32_t(i * 7 % 256) << 24;
  vx::PixelBytes bytes(straight.size() * 4);
  std::memcpy(bytes.data(), straight.data(), bytes.size());
  const ImagePtr premultiplied = Image::FromPixelBytes(width, height, bytes, true);
  EXPECT_TRUE(premultiplied->IsPremultiplied());
  EXPECT_TRUE(premultiplied->HasAlpha());
  std::vector<uint32_t> converted(straight.size());
  ConvertPixels(bytes.data(), straight.size(), converted.data(), true);
  EXPECT_TRUE(std::equal(converted.begin(), converted.end(), premultiplied->Pixels().begin()));
  EXPECT_FALSE(
      Image::FromPixelBytes(9, 9, vx::PixelBytes(9 * 9 * 4, 0xFF), true)->IsPremultiplied());

  const ImagePtr plain = Image::FromPixels(width, height, straight);
  const auto record = [](const ImagePtr& image, bool playedOnly, bool held, float alpha) {
    RecordingGraphics g(MetafileType::EmfPlusDual, 60, 50, 96, 96, playedOnly, held);
    g.SetPageUnit(PageUnit::Pixel);
    g.RotateWorldTransform(11);
    const ImageAttributes attributes{alpha};
    g.DrawImage(image, RectF{4, 3, 50, 40},
                RectF{0, 0, float(image->Width()), float(image->Height())}, &attributes);
    return g.Finish();
  };
  for (int rotation : {0, 90}) {
    const Bitmap want = RenderMetafile(*record(plain, true, true, 1), 60, 50, rotation);
    const Bitmap got = RenderMetafile(*record(premultiplied, true, true, 1), 60, 50, rotation);
    EXPECT_EQ(std::memcmp(got.Data(), want.Data(), size_t(want.Stride()) * want.Height()), 0)
        << rotation;
  }
  EXPECT_THROW(record(premultiplied, false, false, 1), vx::Exception);
  EXPECT_THROW(record(premultiplied, true, false, 1), vx::Exception);
  EXPECT_THROW(record(premultiplied, true, true, 0.5f), vx::Exception);
}

// An image held as gray levels keeps a quarter of the memory, is opaque, and gives the 32-bit
// pixels of its grays where they are asked for, and as a surface; levels that do not fill their
// rows (a stride below the width, not a multiple of 4, or too few bytes) are refused.
TEST(KnownImages, GrayLevelsGiveTheirPixelsAndAQuarterOfTheMemory) {
  const int width = 5, height = 3, stride = 8;
  vx::PixelBytes levels(size_t(stride) * height, 0xEE);  // padding no pixel shows
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) levels[size_t(y) * stride + x] = uint8_t(y * 90 + x * 7);
  const ImagePtr image = Image::FromGrayBytes(width, height, stride, levels);
  EXPECT_TRUE(image->IsGray());
  EXPECT_FALSE(image->HasAlpha());
  EXPECT_EQ(image->HeldBytes(), size_t(stride) * height);
  const SurfacePtr surface = SurfaceFromImage(image);
  ASSERT_TRUE(surface);
  cairo_surface_flush(surface.get());
  const uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int surfaceStride = cairo_image_surface_get_stride(surface.get());
  const std::span<const uint32_t> pixels = image->Pixels();
  ASSERT_EQ(pixels.size(), size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t want = 0xFF000000u | uint32_t(y * 90 + x * 7) * 0x010101u;
      EXPECT_EQ(pixels[size_t(y) * width + x], want) << x << "," << y;
      uint32_t shown;
      std::memcpy(&shown, data + int64_t{surfaceStride} * y + 4 * x, 4);
      EXPECT_EQ(shown | 0xFF000000u, want) << x << "," << y;
    }
  EXPECT_THROW(Image::FromGrayBytes(width, height, 4, levels), vx::Exception);
  EXPECT_THROW(Image::FromGrayBytes(width, height, 6, vx::PixelBytes(18)), vx::Exception);
  EXPECT_THROW(Image::FromGrayBytes(width, height, stride, vx::PixelBytes(20)), vx::Exception);
}

// An image held as stencil bits keeps a thirty-second of the memory, has alpha unless every
// pixel is painted, and gives its paint and transparent white where they are asked for, and as a
// surface its paint and nothing; bits that do not fill their rows are refused.
TEST(KnownImages, StencilBitsGiveTheirPixelsAndAThirtySecondOfTheMemory) {
  const int width = 11, height = 3, stride = 4;
  constexpr uint32_t kPaint = 0xFF2A6B9Cu;
  vx::PixelBytes bits(size_t(stride) * height, 0);
  const auto set = [](int x, int y) { return (x * 3 + y) % 4 == 0 || x == 10; };
  for (int y = 0; y < height; ++y) {
    bits[size_t(y) * stride + 3] = 0xA5;  // padding no pixel shows
    bits[size_t(y) * stride + 1] = 0x1F;  // and the bits past the last pixel
    for (int x = 0; x < width; ++x)
      if (set(x, y)) bits[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  const ImagePtr image = Image::FromStencilBits(width, height, stride, bits, kPaint);
  EXPECT_TRUE(image->IsStencil());
  EXPECT_FALSE(image->IsGray());
  EXPECT_TRUE(image->HasAlpha());
  EXPECT_EQ(image->HeldBytes(), size_t(stride) * height);
  const SurfacePtr surface = SurfaceFromImage(image);
  ASSERT_TRUE(surface);
  EXPECT_EQ(cairo_image_surface_get_format(surface.get()), CAIRO_FORMAT_ARGB32);
  cairo_surface_flush(surface.get());
  const uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int surfaceStride = cairo_image_surface_get_stride(surface.get());
  const std::span<const uint32_t> pixels = image->Pixels();
  ASSERT_EQ(pixels.size(), size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      EXPECT_EQ(pixels[size_t(y) * width + x], set(x, y) ? kPaint : 0x00FFFFFFu) << x << "," << y;
      uint32_t shown;
      std::memcpy(&shown, data + int64_t{surfaceStride} * y + 4 * x, 4);
      EXPECT_EQ(shown, set(x, y) ? kPaint : 0u) << x << "," << y;
    }
  // Every pixel painted: opaque, whatever the bits past the last pixel.
  vx::PixelBytes all(size_t(stride) * height, 0xFF);
  for (int y = 0; y < height; ++y) all[size_t(y) * stride + 1] = 0xE0;
  EXPECT_FALSE(Image::FromStencilBits(width, height, stride, all, kPaint)->HasAlpha());
  all[1] = 0xC0;
  EXPECT_TRUE(Image::FromStencilBits(width, height, stride, all, kPaint)->HasAlpha());
  EXPECT_THROW(Image::FromStencilBits(40, height, 4, bits, kPaint), vx::Exception);
  EXPECT_THROW(Image::FromStencilBits(width, height, 2, vx::PixelBytes(6), kPaint), vx::Exception);
  EXPECT_THROW(Image::FromStencilBits(width, height, stride, vx::PixelBytes(8), kPaint),
               vx::Exception);
}

}  // namespace
