// Decoded images shared by the pages of a document: kept within their bound in bytes, the least
// recently drawn going first, an image mask kept apart for each fill colour; and a page whose
// images come from the share draws as one that decodes them itself.
#include "engine/devices/shared_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/graphics/metafile_player.h"
#include "render/trace_fixture.h"

namespace vx {
namespace {

gfx::ImagePtr Square(int side) {
  return gfx::Image::FromPixels(side, side, std::vector<uint32_t>(size_t(side) * side, ~0u));
}

TvxSharedImages::Key Plain(int32_t number) {
  return {number, false, {}};
}

TEST(SharedImages, KeepsTheMostRecentlyDrawnWithinItsBound) {
  TvxSharedImages images(4 * 1000 * 4);  // four images of 1,000 pixels
  const gfx::ImagePtr a = Square(30), b = Square(30), c = Square(30);
  images.Add(Plain(1), a);
  images.Add(Plain(2), b);
  EXPECT_EQ(images.Find(Plain(1)), a);  // now the most recent
  images.Add(Plain(3), c);
  images.Add(Plain(4), Square(30));
  images.Add(Plain(5), Square(30));  // past the bound: 2, the least recent, goes
  EXPECT_EQ(images.Find(Plain(1)), a);
  EXPECT_EQ(images.Find(Plain(2)), nullptr);
  EXPECT_EQ(images.Find(Plain(3)), c);
  EXPECT_LE(images.Bytes(), size_t{4 * 1000 * 4});
  images.Add(Plain(6), Square(40));  // more than a quarter of the bound: not kept
  EXPECT_EQ(images.Find(Plain(6)), nullptr);
}

TEST(SharedImages, AnImageMaskIsKeptForEachFillColour) {
  TvxSharedImages images;
  const TvxSharedImages::Key red{7, true, {65536, 0, 0}}, blue{7, true, {0, 0, 65536}};
  const gfx::ImagePtr redMask = Square(2);
  images.Add(red, redMask);
  EXPECT_EQ(images.Find(red), redMask);
  EXPECT_EQ(images.Find(blue), nullptr);
  EXPECT_EQ(images.Find(Plain(7)), nullptr);
}

// An RGB image and an image mask, each drawn on the page twice, the mask in two colours, and an
// image with a soft mask drawn opaque and faded (held premultiplied for the one, straight for
// the other); the page recorded again finds them all shared.
TEST(SharedImages, APageDrawsTheSameFromSharedImages) {
  vxtest::OnePage p;
  p.resources =
      "<< /XObject << /Im 20 0 R /M 21 0 R /S 22 0 R >> /ExtGState << /Half << /ca 0.5 >> >> >>";
  p.streams = {
      "q 40 0 0 40 5 5 cm /Im Do Q q 30 0 0 60 50 5 cm /Im Do Q "
      "1 0 0 rg q 40 0 0 40 90 5 cm /M Do Q 0 0 1 rg q 40 0 0 40 140 50 cm /M Do Q "
      "q 30 0 0 30 5 60 cm /S Do Q q /Half gs 30 0 0 30 40 60 cm /S Do Q"};
  p.objects[20] = vxtest::Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x80\x80\x80", 12));
  p.objects[21] = vxtest::Stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true", "\x5A\xA5");
  p.objects[22] = vxtest::Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /SMask 23 0 R",
      std::string("\x20\xC0\x60\xFF\x10\x80\x40\x40\x40\x00\x90\xE0", 12));
  p.objects[23] = vxtest::Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      std::string("\x00\x40\xC0\xFF", 4));
  auto doc = vxtest::LoadBytes(p.Build());
  const gfx::MetafilePtr saved = doc->RecordPage(1, 72, 72, 0, true, true);
  ASSERT_TRUE(saved);
  const gfx::Bitmap want = gfx::RenderMetafile(*saved, 200, 100);
  EXPECT_NE(want.Pixel(20, 80) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(want.Pixel(18, 33) & 0xFFFFFF, 0xFFFFFFu);  // the soft-masked image, opaque
  EXPECT_NE(want.Pixel(53, 33) & 0xFFFFFF, 0xFFFFFFu);  // and faded
  for (int round = 0; round < 2; ++round) {
    const gfx::MetafilePtr held = doc->RecordPage(1, 72, 72, 0, true, true, true, true);
    ASSERT_TRUE(held);
    const gfx::Bitmap got = gfx::RenderMetafile(*held, 200, 100);
    EXPECT_EQ(std::memcmp(got.Data(), want.Data(), size_t(want.Stride()) * want.Height()), 0)
        << "round " << round;
  }
}

}  // namespace
}  // namespace vx
