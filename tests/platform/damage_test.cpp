// Randomised damage of metafile and image bytes: whatever the bytes, reading and drawing them
// either works or raises EGraphicsError; nothing crashes, hangs or runs out of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <span>

#include "engine/base/bmp.h"
#include "platform/drawing_test_support.h"
#include "platform/graphics/banded_playback.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/jpeg_codec.h"
#include "platform/graphics/page_survey.h"
#include "support/pixel_bound.h"
#include "support/temp_dir.h"

using namespace vx::gfx;

namespace {

// RASTRIX_DAMAGE_SCALE=n runs n times as many rounds, for a longer search by hand.
int Scale() {
  const char* s = std::getenv("RASTRIX_DAMAGE_SCALE");
  return s && std::atoi(s) > 0 ? std::atoi(s) : 1;
}

ImagePtr Gradient(int w, int h, bool alpha) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[size_t(y) * w + x] = (alpha ? uint32_t(40 + 200 * x / w) << 24 : 0xFF000000u) |
                              (uint32_t(x * 255 / w) << 16) | (uint32_t(y * 255 / h) << 8) | 0x40;
  return Image::FromPixels(w, h, std::move(px));
}

vx::Bytes SmallBmp(int bits) {
  vx::BmpImage bmp;
  bmp.width = 7;
  bmp.height = 5;
  bmp.bitsPerPixel = bits;
  if (bits <= 8)
    for (uint32_t i = 0; i < (1u << bits); ++i) bmp.palette.push_back(i * 0x010203u);
  bmp.Allocate();
  for (size_t i = 0; i < bmp.pixels.size(); ++i) bmp.pixels[i] = uint8_t(i * 37);
  return vx::EncodeBmp(bmp);
}

vx::Bytes SmallJpeg(bool gray) {
  std::vector<uint8_t> bgr(24 * 16 * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t(i * 7);
  return EncodeJpegBgr(bgr.data(), 24, 16, 24 * 3, 75, 96, 96, gray);
}

// A page using every kind of record the recorder writes.
MetafilePtr EveryRecordKind(bool playedOnly = false) {
  const auto draw = [](RecordingGraphics& g) {
    g.SetInterpolationMode(InterpolationMode::NearestNeighbor);
    g.FillRectangle({0xFFEEEEEE}, {0, 0, 48, 40});
    const RecordingGraphics::StateToken t = g.Save();
    g.RotateWorldTransform(10);
    g.ScaleWorldTransform(1.2, 0.9);
    const Path star = vxtest::CurvedFigure();
    vxtest::ClipToRectangleAndCurvedFigure(g);
    g.FillPath({0x80FF0000}, star);
    Pen pen;
    pen.width = 3;
    pen.color = 0xC00000FF;
    pen.join = LineJoin::Round;
    pen.SetLineCap(LineCap::Round, LineCap::Square, DashCap::Round);
    pen.SetDashPattern({2, 1, 0.5f, 1});
    pen.dashOffset = 0.5f;
    g.DrawPath(pen, star);
    g.Restore(t);
    Pen hair;
    hair.width = 0;
    Path line;
    line.AddLine({0, 39}, {47, 0});
    g.DrawPath(hair, line);
    ImageAttributes half{0.5f};
    g.DrawImage(Gradient(6, 4, true), {4, 4, 12, 8}, {0, 0, 6, 4}, &half);
    g.DrawImage(Image::FromEncoded(SmallBmp(4)), {20, 4, 14, 10}, {0, 0, 7, 5});
    g.DrawImage(Image::FromEncoded(SmallJpeg(false)), {2, 20, 24, 16}, {0, 0, 24, 16});
    // Large enough to be split over several object records.
    g.DrawImage(Gradient(140, 130, false), {30, 20, 16, 16}, {0, 0, 140, 130});
  };
  return vxtest::Record(48, 40, draw, true, MetafileType::EmfPlusDual, playedOnly);
}

// Values that find the edges of size and coordinate arithmetic.
uint32_t InterestingWord(std::mt19937& rng) {
  static const float kFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  3e38f,
                                  -3e38f,
                                  1e-38f,
                                  1e15f,
                                  -1e9f,
                                  0.0f};
  static const uint32_t kInts[] = {0,          1,          0xFFFFFFFF, 0x7FFFFFFF, 0x80000000,
                                   0x40000000, 0x20000000, 0x10000,    0xFFFF,     65001};
  const uint32_t pick = rng() % 3;
  if (pick == 0) {
    uint32_t v;
    std::memcpy(&v, &kFloats[rng() % std::size(kFloats)], 4);
    return v;
  }
  if (pick == 1) return kInts[rng() % std::size(kInts)];
  return rng();
}

// One damaged copy: cut short, bytes changed, words replaced or a stretch repeated.
vx::Bytes Damage(const vx::Bytes& good, std::mt19937& rng) {
  vx::Bytes bad = good;
  const int changes = 1 + int(rng() % 6);
  for (int k = 0; k < changes && !bad.empty(); ++k) {
    switch (rng() % 5) {
      case 0:
        bad.resize(rng() % bad.size());
        break;
      case 1:
        bad[rng() % bad.size()] = uint8_t(rng());
        break;
      case 2:
      case 3: {
        if (bad.size() < 4) break;
        const size_t at = (rng() % (bad.size() - 3)) & ~size_t{3};
        const uint32_t v = InterestingWord(rng);
        std::memcpy(bad.data() + at, &v, 4);
        break;
      }
      default: {
        const size_t from = rng() % bad.size();
        const size_t len = std::min<size_t>(rng() % 200, bad.size() - from);
        const size_t to = rng() % bad.size();
        vx::Bytes piece(bad.begin() + from, bad.begin() + from + len);
        bad.insert(bad.begin() + to, piece.begin(), piece.end());
        break;
      }
    }
  }
  return bad;
}

uint32_t U32(const vx::Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t U16(const vx::Bytes& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
void PutU32(vx::Bytes& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// Where the EMF+ records of one type (and object kind, for object records) start in a
// metafile's bytes.
std::vector<size_t> PlusRecordsOf(const vx::Bytes& b, uint16_t type, int objectKind = -1) {
  std::vector<size_t> found;
  for (size_t at = 0; at + 8 <= b.size() && U32(b, at + 4) >= 8;) {
    const size_t size = U32(b, at + 4);
    if (U32(b, at) == 70 && size >= 16 && U32(b, at + 12) == 0x2B464D45) {
      const size_t end = at + 12 + U32(b, at + 8);
      for (size_t r = at + 16; r + 12 <= end && U32(b, r + 4) >= 12; r += U32(b, r + 4))
        if (U16(b, r) == type && (objectKind < 0 || ((U16(b, r + 2) >> 8) & 0x7F) == objectKind))
          found.push_back(r);
    }
    at += size;
  }
  return found;
}

MetafilePtr FilledPath() {
  return vxtest::Record(20, 20, [](RecordingGraphics& g) {
    Path p(FillMode::Winding);
    p.AddLine({2, 2}, {18, 2});
    p.AddLine({18, 2}, {10, 18});
    p.CloseFigure();
    g.FillPath({0xFF000000}, p);
  });
}

constexpr uint16_t kPlusObject = 0x4008;
constexpr uint16_t kPlusSetClipPath = 0x4033;
constexpr uint16_t kPlusDrawImage = 0x401A;

// Puts further EMF+ records right after the one at `record`, inside the same comment record.
void InsertAfter(vx::Bytes& b, size_t record, const vx::Bytes& records) {
  size_t comment = 0;
  for (size_t at = 0; at < record; at += U32(b, at + 4)) comment = at;
  b.insert(b.begin() + record + U32(b, record + 4), records.begin(), records.end());
  PutU32(b, comment + 4, U32(b, comment + 4) + uint32_t(records.size()));
  PutU32(b, comment + 8, U32(b, comment + 8) + uint32_t(records.size()));
}

}  // namespace

// A path object cut down to its version field reads as an empty path.
TEST(Damage, PathObjectWithoutItsPoints) {
  vx::Bytes bytes = FilledPath()->Data();
  const std::vector<size_t> paths = PlusRecordsOf(bytes, kPlusObject, 3);
  ASSERT_FALSE(paths.empty());
  PutU32(bytes, paths[0] + 8, 4);  // DataSize: the version only
  Bitmap b = RenderMetafile(*Metafile::FromBytes(bytes), 20, 20);
  EXPECT_TRUE(vxtest::IsWhite(b, 10, 6));
}

// Raw image objects (as a recording only played stores them) whose width times four overflows
// 32 bits: whole in one record, or split over several (whose parts carry the size of the whole
// object before the image header).
TEST(Damage, ImageWidthsBeyondThirtyTwoBitStrides) {
  for (int side : {4, 140}) {
    ImagePtr image = Gradient(side, side, false);
    vx::Bytes bytes = vxtest::Record(
                          20, 20,
                          [&](RecordingGraphics& g) {
                            g.DrawImage(image, {0, 0, 20, 20}, {0, 0, float(side), float(side)});
                          },
                          true, MetafileType::EmfPlusDual, /*playedOnly=*/true)
                          ->Data();
    const std::vector<size_t> images = PlusRecordsOf(bytes, kPlusObject, 5);
    ASSERT_FALSE(images.empty());
    const bool split = U16(bytes, images[0] + 2) & 0x8000;
    ASSERT_EQ(split, side > 100);
    const size_t header = images[0] + 12 + (split ? 4 : 0);
    ASSERT_EQ(U32(bytes, header + 8), uint32_t(side));
    for (uint32_t width : {0x7FFFFFFFu, 0x40000000u}) {
      vx::Bytes bad = bytes;
      PutU32(bad, header + 8, width);
      PutU32(bad, header + 16, width * 4);  // the stride, as it wraps in 32 bits
      Bitmap b = RenderMetafile(*Metafile::FromBytes(bad), 20, 20);
      EXPECT_TRUE(vxtest::IsWhite(b, 10, 10)) << side << " " << width;
    }
  }
}

// A pen far wider than the bitmap covers it, whatever its joins and caps, quickly and without
// the wrap-around of cairo's fixed-point numbers (a round join once built a polygon of billions
// of vertices for it).
TEST(Damage, PensWiderThanAnyBitmap) {
  struct Case {
    float width;
    float scale;  // of the world transform
    LineJoin join;
    LineCap cap;
  } cases[] = {{1e8f, 1, LineJoin::Miter, LineCap::Flat},
               {1e13f, 1, LineJoin::Round, LineCap::Round},
               {1e30f, 1, LineJoin::Miter, LineCap::Square},
               {3, 1e12f, LineJoin::Round, LineCap::Round}};
  for (const Case& c : cases) {
    Bitmap b = vxtest::Draw(
        20, 20,
        [&](RecordingGraphics& g) {
          g.ScaleWorldTransform(c.scale, c.scale);
          Pen pen;
          pen.width = c.width;
          pen.join = c.join;
          pen.SetLineCap(c.cap, c.cap, DashCap::Flat);
          Path p;
          p.AddLine({4 / c.scale, 4 / c.scale}, {10 / c.scale, 8 / c.scale});
          p.AddLine({10 / c.scale, 8 / c.scale}, {16 / c.scale, 4 / c.scale});
          g.DrawPath(pen, p);
        },
        /*antialias=*/true);
    // Beside the line everywhere; past its ends only where the caps reach.
    for (auto [x, y] : {std::pair{10, 1}, {10, 18}, {7, 12}, {13, 1}})
      EXPECT_TRUE(vxtest::IsBlack(b, x, y)) << c.width << " at " << x << "," << y;
    EXPECT_EQ(vxtest::IsBlack(b, 1, 1), c.cap != LineCap::Flat) << c.width;
  }
}

// One clip path intersected over and over, each time saving the state: saved states share the
// clip's points (each once held its own copy: gigabytes from a file of some ten kilobytes), and
// a clip grows no further than a bound.
TEST(Damage, ClipsRepeatedAndSavedStayBounded) {
  Path circle(FillMode::Winding);
  constexpr int kPoints = 400;
  for (int i = 0; i < kPoints; ++i) {
    const double a = 2 * M_PI * i / kPoints, b = 2 * M_PI * (i + 1) / kPoints;
    circle.AddLine({float(10 + 8 * std::cos(a)), float(10 + 8 * std::sin(a))},
                   {float(10 + 8 * std::cos(b)), float(10 + 8 * std::sin(b))});
  }
  circle.CloseFigure();
  vx::Bytes bytes = vxtest::Record(20, 20, [&](RecordingGraphics& g) {
                      g.SetClip(circle, CombineMode::Intersect);
                      g.FillRectangle({0xFF000000}, {0, 0, 20, 20});
                    })->Data();
  const std::vector<size_t> clips = PlusRecordsOf(bytes, kPlusSetClipPath);
  ASSERT_EQ(clips.size(), 1u);
  const vx::Bytes clip(bytes.begin() + clips[0], bytes.begin() + clips[0] + 12);
  const vx::Bytes save = {0x25, 0x40, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0};
  vx::Bytes more;
  for (int i = 0; i < 3000; ++i) {
    more.insert(more.end(), clip.begin(), clip.end());
    more.insert(more.end(), save.begin(), save.end());
  }
  InsertAfter(bytes, clips[0], more);
  Bitmap b = RenderMetafile(*Metafile::FromBytes(bytes), 20, 20);
  EXPECT_TRUE(vxtest::IsBlack(b, 10, 10));
  EXPECT_TRUE(vxtest::IsWhite(b, 1, 1));
}

// A progressive JPEG stream whose scans each pass over the whole image, one small scan repeated
// over and over: decoding stops at a bound rather than going on for minutes on larger images.
TEST(Damage, JpegScansRepeatedWithoutEnd) {
  const std::string file =
      vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/platform/progressive.jpg");
  const vx::Bytes good(file.begin(), file.end());
  ASSERT_GT(good.size(), 100u);
  EXPECT_EQ(Image::FromEncoded(good)->Pixels().size(), 512u * 512u);
  // The first small scan (marker 0xFFDA up to the next marker) is repeated right after itself.
  size_t at = 2, scan = 0, scanEnd = 0;
  while (at + 4 <= good.size() && !scanEnd) {
    const size_t length = size_t(good[at + 2]) << 8 | good[at + 3];
    size_t next = at + 2 + length;
    if (good[at + 1] == 0xDA) {
      while (next + 1 < good.size() &&
             !(good[next] == 0xFF && good[next + 1] != 0 && (good[next + 1] & 0xF8) != 0xD0))
        ++next;
      if (next - at < 64) scan = at, scanEnd = next;
    }
    at = next;
  }
  ASSERT_GT(scanEnd, scan);
  vx::Bytes bad(good.begin(), good.begin() + scanEnd);
  for (int i = 0; i < 1200; ++i) bad.insert(bad.end(), good.begin() + scan, good.begin() + scanEnd);
  bad.insert(bad.end(), good.begin() + scanEnd, good.end());
  ImagePtr image = Image::FromEncoded(bad);
  EXPECT_THROW(image->Pixels(), EGraphicsError);
}

// Paths and images with coordinates beyond any integer, or not numbers at all: the integer
// fields of the EMF records drawing the same are pinned, never the result of an undefined
// conversion (which gave bounds whose right edge lay left of their left edge).
TEST(Damage, FallbackRecordsOfCoordinatesBeyondIntegers) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  for (float v : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), kNan}) {
    MetafilePtr mf = vxtest::Record(20, 20, [&](RecordingGraphics& g) {
      Path p;
      p.AddLine({1, 1}, {v, 5});
      p.AddLine({v, 5}, {9, 9});
      g.FillPath({0xFF000000}, p);
      g.DrawImage(Gradient(2, 2, false), {0, 0, 10, 10}, {v, 0, 2, v});
    });
    const vx::Bytes& b = mf->Data();
    int fills = 0;
    for (size_t at = 0; at + 8 <= b.size() && U32(b, at + 4) >= 8; at += U32(b, at + 4)) {
      if (U32(b, at) != 62) continue;  // EMR_FILLPATH: its bounds
      ++fills;
      const auto left = int32_t(U32(b, at + 8)), right = int32_t(U32(b, at + 16));
      EXPECT_LE(left, right) << v;
      if (std::isfinite(v)) {
        EXPECT_EQ(v > 0 ? right : left, v > 0 ? 1000000000 : -1000000000);
      }
    }
    EXPECT_EQ(fills, 1) << v;
    Bitmap bitmap = RenderMetafile(*mf, 20, 20);
    (void)bitmap;
  }
}

// Frames beyond the integer fields of the EMF header: the header holds the largest values they
// take, and the metafile still reads back with its exact frame.
TEST(Damage, FramesBeyondTheHeaderFields) {
  for (double side : {3e9, 1e300}) {
    RecordingGraphics g(MetafileType::EmfPlusDual, side, 10);
    MetafilePtr mf = g.Finish();
    const vx::Bytes& b = mf->Data();
    EXPECT_EQ(int32_t(U32(b, 16)), INT32_MAX) << side;  // right edge of the bounds
    EXPECT_GT(int32_t(U32(b, 32)), 0) << side;          // right edge of the frame
    EXPECT_EQ(Metafile::FromBytes(b)->FrameWidth(), side);
  }
}

// Dashed lines reaching a million pixels past the bitmap: drawn as quickly as short ones (cairo
// walked every dash, under a second per segment, minutes for a path of some hundred), with the
// dashes where a line that starts nearer, a whole number of periods on, puts them.
TEST(Damage, DashedLinesFarBeyondTheBitmap) {
  auto line = [](float from, float to, bool zigzag) {
    return vxtest::Draw(
        40, 20,
        [&](RecordingGraphics& g) {
          Pen pen;
          pen.width = 1;
          pen.SetDashPattern({0.5f, 0.5f});  // a period of one pixel
          Path p;
          if (zigzag) {  // far above the bitmap, back and forth
            for (int i = 0; i < 200; ++i)
              p.AddLine({i % 2 ? 1e6f : -1e6f, -5000}, {i % 2 ? -1e6f : 1e6f, -5500});
            p.StartFigure();
          }
          p.AddLine({from, 10.5f}, {to, 10.5f});
          g.DrawPath(pen, p);
        },
        /*antialias=*/true);
  };
  const Bitmap shortLine = line(-1, 50, false);
  for (bool zigzag : {false, true}) {
    const Bitmap longLine = line(-1e6f - 1, 1e6f, zigzag);  // a million periods before -1
    for (int x = 0; x < 40; ++x)
      for (int y = 8; y < 12; ++y)
        ASSERT_EQ(shortLine.Pixel(x, y), longLine.Pixel(x, y)) << x << "," << y << " " << zigzag;
  }
  EXPECT_FALSE(vxtest::IsWhite(shortLine, 5, 10));
}

// A recording that is only played leaves out the EMF records yet plays to the very same pixels,
// at every turn, and an image that cannot be decoded still raises while it is recorded.
TEST(Damage, RecordingPlayedOnlyDrawsAsTheSavedOne) {
  const MetafilePtr saved = EveryRecordKind(false), played = EveryRecordKind(true);
  EXPECT_LT(U32(played->Data(), 52), U32(saved->Data(), 52));  // the header's record count
  for (int rotation : {0, 90, 180, 270}) {
    const Bitmap a = RenderMetafile(*saved, 48, 48, rotation);
    const Bitmap b = RenderMetafile(*played, 48, 48, rotation);
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), size_t(a.Stride()) * a.Height()), 0) << rotation;
  }
  vx::Bytes bad = SmallJpeg(false);
  bad.resize(bad.size() / 2);
  for (bool playedOnly : {false, true}) {
    RecordingGraphics g(MetafileType::EmfPlusDual, 20, 20, 96, 96, playedOnly);
    EXPECT_THROW(g.DrawImage(Image::FromEncoded(bad), {0, 0, 20, 20}, {0, 0, 24, 16}),
                 EGraphicsError)
        << playedOnly;
  }
}

// A source rectangle far beyond any image, or stretched beyond what pixman's fixed-point numbers
// hold: the image is left out, and all drawn after it still shows (cairo's failure there once
// spoilt the page's surface for good).
TEST(Damage, ImageSourcesBeyondSamplingSpoilOnlyThemselves) {
  const vx::Bytes good = EveryRecordKind()->Data();
  const std::vector<size_t> draws = PlusRecordsOf(good, kPlusDrawImage);
  ASSERT_EQ(draws.size(), 4u);
  const Bitmap expected = RenderMetafile(*Metafile::FromBytes(good), 48, 40);
  // The source rectangle's x, y, width and height follow the record's header, the image
  // attributes and the unit; the first image is drawn at (4, 4), 12 x 8.
  for (auto [field, value] : {std::pair{0, 1e5f}, {1, -3e38f}, {2, 1e6f}, {3, 3e38f}}) {
    vx::Bytes bad = good;
    std::memcpy(bad.data() + draws[0] + 20 + 4 * field, &value, 4);
    const Bitmap b = RenderMetafile(*Metafile::FromBytes(bad), 48, 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x)
        if (x < 3 || x > 16 || y < 3 || y > 12)
          ASSERT_EQ(b.Pixel(x, y), expected.Pixel(x, y)) << field << " at " << x << "," << y;
  }
}

TEST(Damage, MetafilesReadAndPlayOrRaise) {
  const vx::Bytes good = EveryRecordKind()->Data();
  std::mt19937 rng(20261212);
  for (int round = 0; round < 400 * Scale(); ++round) {
    const vx::Bytes bad = Damage(good, rng);
    const int rotation = (round % 4) * 90;
    MetafilePtr mf;
    try {
      mf = Metafile::FromBytes(bad);
    } catch (const EGraphicsError&) {
      continue;  // no longer an enhanced metafile
    }
    // Played whole and in bands (which read paths only where they are drawn), each onto a
    // bitmap of its own: where both finish, the bands show what the whole page does.
    std::optional<Bitmap> whole, banded;
    try {
      whole = RenderMetafile(*mf, 24 + round % 3, 40, rotation);
    } catch (const EGraphicsError&) {
    }
    try {
      BandsPayFor(*mf, 24 + round % 3, 40, rotation);
      banded.emplace(24 + round % 3, 40, 0xFFFFFFFF);
      PlayMetafileBanded(*mf, *banded, rotation, {}, 2);
    } catch (const EGraphicsError&) {
      banded.reset();
    }
    if (!whole || !banded) continue;
    EXPECT_PRED_FORMAT2(vxtest::WithinBandBound, *whole, *banded) << "round " << round;
  }
}

TEST(Damage, EncodedImagesDecodeOrRaise) {
  const vx::Bytes goods[] = {SmallBmp(1),  SmallBmp(4),      SmallBmp(8),    SmallBmp(24),
                             SmallBmp(32), SmallJpeg(false), SmallJpeg(true)};
  std::mt19937 rng(1212);
  for (const vx::Bytes& good : goods) {
    for (int round = 0; round < 150 * Scale(); ++round) {
      const vx::Bytes bad = Damage(good, rng);
      try {
        ImagePtr image = Image::FromEncoded(bad);
        const std::span<const uint32_t> px = image->Pixels();
        EXPECT_EQ(px.size(), size_t(image->Width()) * image->Height());
      } catch (const EGraphicsError&) {
        // not a readable image any more
      }
    }
  }
}
