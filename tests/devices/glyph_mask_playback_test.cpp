// Text pages played with the glyph mask cache and without it: the cached masks sit at whole
// pixels with the glyph's position rounded to a fraction of a pixel, so the two may differ only in
// antialiasing. The measure held: PSNR of at least 45 dB over the RGB channels, at every turn
// and at 72, 150 and 300 dpi.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/graphics/glyph_mask_cache.h"
#include "platform/graphics/metafile_player.h"
#include "render/trace_fixture.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Restores the shared cache's capacity (and so its use) when a test ends.
class CacheCapacity {
 public:
  CacheCapacity() : saved_(gfx::GlyphMaskCache::Shared().Capacity()) {}
  ~CacheCapacity() { gfx::GlyphMaskCache::Shared().SetCapacity(saved_); }
  void Set(size_t bytes) { gfx::GlyphMaskCache::Shared().SetCapacity(bytes); }

 private:
  size_t saved_;
};

double Psnr(const gfx::Bitmap& a, const gfx::Bitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
      for (int shift : {0, 8, 16}) {
        const double d = double((p >> shift) & 0xFF) - double((q >> shift) & 0xFF);
        sum += d * d;
      }
    }
  const double mse = sum / (3.0 * a.Width() * a.Height());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int64_t DarkPixels(const gfx::Bitmap& b) {
  int64_t n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += (b.Pixel(x, y) & 0xFF) < 128;
  return n;
}

// Plays every page of `doc` at each resolution and turn with and without the cache, both as
// recorded for saving and as recorded only to be played (glyphs placed on the pixel grid).
void ExpectCachedCloseToUncached(TvxPDDocument& doc, int pages) {
  CacheCapacity capacity;
  for (int page = 1; page <= pages; ++page)
    for (double dpi : {72.0, 150.0, 300.0})
      for (bool playedOnly : {false, true}) {
        const gfx::MetafilePtr mf = doc.RecordPage(page, dpi, dpi, 0, true, false, playedOnly);
        ASSERT_TRUE(mf);
        for (int rotation : {0, 90, 180, 270, -90}) {
          SCOPED_TRACE(testing::Message() << "page " << page << " at " << dpi << " dpi turned "
                                          << rotation << (playedOnly ? " played only" : ""));
          const bool swapped = rotation % 180 != 0;
          const int w = int(std::lround(swapped ? mf->FrameHeight() : mf->FrameWidth()));
          const int h = int(std::lround(swapped ? mf->FrameWidth() : mf->FrameHeight()));
          capacity.Set(0);
          const gfx::Bitmap plain = gfx::RenderMetafile(*mf, w, h, rotation);
          EXPECT_EQ(gfx::GlyphMaskCache::Shared().BytesUsed(), 0u);
          capacity.Set(gfx::GlyphMaskCache::kDefaultCapacity);
          const gfx::Bitmap cached = gfx::RenderMetafile(*mf, w, h, rotation);
          EXPECT_GT(gfx::GlyphMaskCache::Shared().BytesUsed(), 0u);  // the masks were used
          EXPECT_GT(DarkPixels(plain), 0);
          EXPECT_GE(Psnr(plain, cached), 45.0);
        }
      }
}

TEST(GlyphMaskPlayback, TextPageMatchesUncachedPlayback) {
  // Sizes from 4 to 30 points, two fonts, colours, a turned and a sheared line, fill and
  // stroke, and a clip that cuts glyphs.
  vxtest::OnePage p;
  p.resources =
      "<< /Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
      "/T << /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >> >> >>";
  p.streams = {
      "BT /H 4 Tf 5 92 Td (Small print repeats: the quick brown fox jumps over the lazy dog) Tj "
      "0 -6 Td (the quick brown fox jumps over the lazy dog, again and again and again) Tj ET "
      "BT /T 9 Tf 5 72 Td (Glyphs recur at every sub-pixel phase: aaaa eeee oooo) Tj ET "
      "BT /H 12 Tf 0.8 0 0 rg 5 58 Td (Red twelve point Helvetica) Tj ET "
      "BT /T 30 Tf 0 0 0.6 rg 5 30 Td (Large gg) Tj ET "
      "BT /H 10 Tf 0.866 0.5 -0.5 0.866 120 20 Tm (turned text) Tj ET "
      "BT /H 8 Tf 1 0 0.4 1 110 62 Tm (sheared letters) Tj ET "
      "BT /H 14 Tf 2 Tr 0.2 w 0 0.5 0 rg 0 0 0 RG 5 8 Td (Fill and stroke) Tj ET "
      "q 140 0 30 40 re W n BT /T 20 Tf 130 10 Td (Clip) Tj ET Q"};
  auto doc = vxtest::LoadBytes(p.Build());
  ExpectCachedCloseToUncached(*doc, 1);
}

TEST(GlyphMaskPlayback, CorpusTextPagesMatchUncachedPlayback) {
  const fs::path file = fs::path(RASTRIX_CORPUS_DIR) / "pdf" / "tracemonkey.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus at " << RASTRIX_CORPUS_DIR;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = vxtest::LoadBytes(bytes);
  ExpectCachedCloseToUncached(*doc, 2);
}

}  // namespace
}  // namespace vx
