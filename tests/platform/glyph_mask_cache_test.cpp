// The glyph mask cache behind playback: what tells two outlines apart, and its memory bound.
#include "platform/graphics/glyph_mask_cache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/drawing_test_support.h"

using namespace vx::gfx;
using vxtest::IsBlack;
using vxtest::IsWhite;
using vxtest::Rgb;

namespace {

constexpr Argb kBlack = 0xFF000000;

class CacheCapacity {
 public:
  CacheCapacity() : saved_(GlyphMaskCache::Shared().Capacity()) {}
  ~CacheCapacity() { GlyphMaskCache::Shared().SetCapacity(saved_); }
  void Set(size_t bytes) { GlyphMaskCache::Shared().SetCapacity(bytes); }

 private:
  size_t saved_;
};

Path Star(FillMode mode) {
  return vxtest::Star(mode, 20, 20, 20);
}

Bitmap DrawAntialiased(int w, int h, const std::function<void(RecordingGraphics&)>& draw) {
  return RenderMetafile(*vxtest::Record(w, h, draw, /*antialias=*/true), w, h);
}

}  // namespace

TEST(GlyphMaskCache, SameOutlineUnderAnotherRuleOrTransformIsDrawnAfresh) {
  CacheCapacity capacity;
  capacity.Set(GlyphMaskCache::kDefaultCapacity);
  // Each star is drawn twice so the second comes from the cache; the centre is filled under
  // the winding rule only, and the doubled star reaches twice as far.
  const Bitmap b = DrawAntialiased(300, 100, [](RecordingGraphics& g) {
    for (int twice = 0; twice < 2; ++twice) {
      g.ResetWorldTransform();
      g.TranslateWorldTransform(10 + 100 * twice, 10);
      g.FillPath({kBlack}, Star(FillMode::Alternate));
      g.TranslateWorldTransform(0, 45);
      g.FillPath({kBlack}, Star(FillMode::Winding));
    }
    g.ResetWorldTransform();
    g.TranslateWorldTransform(210, 10);
    g.ScaleWorldTransform(2, 2);
    g.FillPath({kBlack}, Star(FillMode::Winding));
  });
  for (int x : {30, 130}) {
    EXPECT_TRUE(IsWhite(b, x, 30)) << x;  // alternate: hollow centre
    EXPECT_TRUE(IsBlack(b, x, 75)) << x;  // winding: filled centre
  }
  EXPECT_TRUE(IsBlack(b, 250, 50));  // the doubled star's centre
  EXPECT_TRUE(IsBlack(b, 250, 15));  // and its top point, beyond the small star's reach
  EXPECT_GT(GlyphMaskCache::Shared().BytesUsed(), 0u);
}

TEST(GlyphMaskCache, StaysWithinItsCapacityAndStillDrawsEverything) {
  CacheCapacity capacity;
  constexpr size_t kSmall = 16 << 10;
  const auto draw = [](RecordingGraphics& g) {
    // 400 different outlines, each a triangle of its own size.
    for (int i = 0; i < 400; ++i) {
      Path p(FillMode::Winding);
      const float s = 6 + i % 40 * 0.25f;
      const float x = 10 + (i % 20) * 19, y = 10 + (i / 20) * 19;
      p.AddLine({x, y}, {x + s, y});
      p.AddLine({x + s, y}, {x, y + s});
      p.CloseFigure();
      g.FillPath({kBlack}, p);
    }
  };
  capacity.Set(0);
  const Bitmap plain = DrawAntialiased(400, 400, draw);
  capacity.Set(kSmall);
  const Bitmap cached = DrawAntialiased(400, 400, draw);
  EXPECT_GT(GlyphMaskCache::Shared().BytesUsed(), 0u);
  EXPECT_LE(GlyphMaskCache::Shared().BytesUsed(), kSmall);
  // The triangles start at whole pixels, so the rounded phase moves nothing: the masks cover
  // what the direct fill covers, evicted or not.
  int far = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      const int d = int(Rgb(plain, x, y) & 0xFF) - int(Rgb(cached, x, y) & 0xFF);
      far += std::abs(d) > 8;
    }
  EXPECT_EQ(far, 0);
}

TEST(GlyphMaskCache, MasksBlendAsCairoBlendsThemInsideAndAcrossClips) {
  CacheCapacity capacity;
  capacity.Set(GlyphMaskCache::kDefaultCapacity);
  // Stars at fractional positions in opaque and translucent colours over a coloured ground.
  const auto drawWithClip = [](const std::function<void(RecordingGraphics&)>& clip) {
    return DrawAntialiased(200, 100, [&](RecordingGraphics& g) {
      g.FillRectangle({0xFF336699}, {0, 0, 200, 100});
      clip(g);
      for (int i = 0; i < 12; ++i) {
        const Argb colors[] = {0xFFFF0000, 0xFF10E020, 0x80000000};
        g.FillPath({colors[i % 3]}, vxtest::Star(FillMode::Winding, 12.3f + 15.37f * i,
                                                 30.6f + 3.1f * (i % 4), 8 + i % 3));
      }
    });
  };
  const Bitmap open = drawWithClip([](RecordingGraphics&) {});
  // A clip that covers everything but is no rectangle sends every mask through cairo.
  Path everything(FillMode::Winding);
  everything.AddLine({-10, -10}, {500, -10});
  everything.AddLine({500, -10}, {-10, 500});
  everything.CloseFigure();
  const Bitmap throughCairo =
      drawWithClip([&](RecordingGraphics& g) { g.SetClip(everything, CombineMode::Replace); });
  // A rectangle clip with a fractional edge through the stars.
  const Bitmap cut = drawWithClip([](RecordingGraphics& g) {
    g.SetClip(RectF{60.5f, 0, 200, 100}, CombineMode::Replace);
  });
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      ASSERT_EQ(Rgb(open, x, y), Rgb(throughCairo, x, y)) << x << "," << y;
      if (x < 60) {
        ASSERT_EQ(Rgb(cut, x, y), 0x336699u) << x << "," << y;
      }
      if (x > 60) {
        ASSERT_EQ(Rgb(cut, x, y), Rgb(open, x, y)) << x << "," << y;
      }
    }
  // A red star crosses the clip's edge: its centre is cut away, its right arm drawn.
  EXPECT_EQ(Rgb(open, 58, 40), 0xFF0000u);
  EXPECT_EQ(Rgb(cut, 58, 40), 0x336699u);
  int drawn = 0;
  for (int x = 61; x < 68; ++x) drawn += Rgb(cut, x, 37) != 0x336699u;
  EXPECT_GT(drawn, 3);
}
