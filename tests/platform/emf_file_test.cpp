#include <cairo.h>
#include <gtest/gtest.h>
#include <uemf_safe.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/drawing_test_support.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/jpeg_codec.h"
#include "support/temp_dir.h"

using namespace vx::gfx;
using vxtest::HaveTool;
using vxtest::RunCommand;
using vxtest::TempDir;

namespace {

// The drawings kept as reference files in tests/data/platform.
void Shapes(RecordingGraphics& g) {
  g.FillRectangle({0xFFFFFFFF}, {0, 0, 160, 120});
  for (FillMode mode : {FillMode::Winding}) {
    Path star(mode);
    PointF pts[5];
    for (int i = 0; i < 5; ++i) {
      const double a = -M_PI / 2 + i * 4 * M_PI / 5;
      pts[i] = {float(30 + 25 * std::cos(a)), float(30 + 25 * std::sin(a))};
    }
    for (int i = 0; i < 5; ++i) star.AddLine(pts[i], pts[(i + 1) % 5]);
    star.CloseFigure();
    g.FillPath({mode == FillMode::Winding ? 0xFFCC0000u : 0xFF0000CCu}, star);
    g.TranslateWorldTransform(55, 0);
  }
  g.ResetWorldTransform();
  const LineCap caps[] = {LineCap::Flat, LineCap::Square, LineCap::Round};
  for (int i = 0; i < 3; ++i) {
    Pen pen;
    pen.width = 8;
    pen.color = 0xFF008000;
    pen.SetLineCap(caps[i], caps[i], DashCap::Flat);
    Path p;
    p.AddLine({120, 15.0f + 15 * i}, {150, 15.0f + 15 * i});
    g.DrawPath(pen, p);
  }
  Pen dashed;
  dashed.width = 3;
  dashed.SetDashPattern({3, 1});
  Path line;
  line.AddLine({10, 75}, {150, 75});
  g.DrawPath(dashed, line);
  Pen curve;
  curve.width = 2;
  curve.color = 0xFF800080;
  curve.join = LineJoin::Round;
  Path c;
  c.AddBezier({10, 110}, {40, 80}, {80, 130}, {110, 90});
  c.AddLine({110, 90}, {150, 110});
  g.DrawPath(curve, c);
}

// Clips and the even-odd rule, which emf2svg does not apply.
void Clips(RecordingGraphics& g) {
  Path ring(FillMode::Alternate);
  ring.AddRectangle({10, 10, 60, 60});
  ring.AddRectangle({25, 25, 30, 30});
  g.FillPath({0xFF0000CC}, ring);
  const auto token = g.Save();
  g.SetClip(RectF{40, 40, 60, 40}, CombineMode::Replace);
  g.SetClip(ring, CombineMode::Intersect);
  g.FillRectangle({0xFFFFA500}, {0, 0, 100, 80});
  g.Restore(token);
  g.SetClip(RectF{80, 0, 20, 80}, CombineMode::Replace);
  g.FillRectangle({0xFF008000}, {0, 0, 100, 20});
}

void Picture(RecordingGraphics& g) {
  g.FillRectangle({0xFF3060C0}, {0, 0, 80, 60});
  std::vector<uint32_t> pixels(8 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      pixels[y * 8 + x] = MakeArgb(255, uint8_t(x * 32), uint8_t(y * 32), 0);
  ImagePtr image = Image::FromPixels(8, 8, std::move(pixels));
  g.SetInterpolationMode(InterpolationMode::HighQuality);
  g.DrawImage(image, {5, 5, 40, 40}, {0, 0, 8, 8});
  // JPEG data is stored as it came.
  std::vector<uint8_t> bgr(8 * 8 * 3);
  for (size_t i = 0; i < bgr.size(); i += 3) bgr[i] = 255, bgr[i + 1] = uint8_t(i * 3);
  g.DrawImage(Image::FromEncoded(EncodeJpegBgr(bgr.data(), 8, 8, 24, 90, 96, 96)), {60, 2, 16, 16},
              {0, 0, 8, 8});
}

// Images with alpha (blended through premultiplied bitmaps in the EMF records, which emf2svg
// takes for straight alpha).
void Translucent(RecordingGraphics& g) {
  g.FillRectangle({0xFF3060C0}, {0, 0, 80, 60});
  std::vector<uint32_t> pixels(8 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      pixels[y * 8 + x] = MakeArgb(255, uint8_t(x * 32), uint8_t(y * 32), 0);
  ImageAttributes half{0.5f};
  g.DrawImage(Image::FromPixels(8, 8, std::move(pixels)), {30, 10, 32, 32}, {0, 0, 8, 8}, &half);
  // Straight alpha: a white image fading out to the right.
  std::vector<uint32_t> fade(16 * 4);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 4; ++y) fade[y * 16 + x] = MakeArgb(uint8_t(255 - x * 16), 255, 255, 255);
  g.DrawImage(Image::FromPixels(16, 4, std::move(fade)), {0, 40, 80, 16}, {0, 0, 16, 4});
}

struct Scene {
  const char* name;
  int width, height;
  void (*draw)(RecordingGraphics&);
  bool emf2svgDrawsIt;
};
const Scene kScenes[] = {{"shapes", 160, 120, Shapes, true},
                         {"picture", 80, 60, Picture, true},
                         {"clips", 100, 80, Clips, false},
                         {"translucent", 80, 60, Translucent, false}};

MetafilePtr RecordScene(const Scene& s, MetafileType type = MetafileType::EmfPlusDual) {
  return vxtest::Record(s.width, s.height, s.draw, true, type);
}

uint32_t U32At(const vx::Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Walks the file as any EMF reader would; returns the EMF+ record types in order.
std::vector<uint16_t> CheckStructure(const vx::Bytes& emf, bool dual) {
  std::vector<uint16_t> plusTypes;
  EXPECT_EQ(U32At(emf, 0), 1u);            // EMR_HEADER
  EXPECT_EQ(U32At(emf, 40), 0x464D4520u);  // " EMF"
  EXPECT_EQ(U32At(emf, 48), emf.size());   // nBytes
  size_t at = 0, records = 0, drawing = 0;
  uint32_t lastType = 0;
  while (at + 8 <= emf.size()) {
    const uint32_t type = U32At(emf, at), size = U32At(emf, at + 8 - 4);
    EXPECT_EQ(size % 4, 0u);
    EXPECT_GE(size, 8u);
    if (size < 8 || size % 4 || at + size > emf.size()) {
      ADD_FAILURE() << "bad record size at " << at;
      return plusTypes;
    }
    // libuemf's own bounds checks of the record.
    EXPECT_TRUE(U_emf_record_safe(reinterpret_cast<const char*>(emf.data() + at)))
        << "record type " << type << " at " << at;
    if (type == 70 && size >= 16 && U32At(emf, at + 12) == 0x2B464D45) {
      size_t p = at + 16;
      const size_t end = at + 12 + U32At(emf, at + 8);
      EXPECT_LE(end, at + size);
      while (p + 12 <= end) {
        uint16_t t, flags;
        std::memcpy(&t, emf.data() + p, 2);
        std::memcpy(&flags, emf.data() + p + 2, 2);
        const uint32_t rsize = U32At(emf, p + 4), dsize = U32At(emf, p + 8);
        EXPECT_EQ(rsize % 4, 0u);
        EXPECT_LE(dsize + 12, rsize);
        if (plusTypes.empty()) {
          EXPECT_EQ(t, 0x4001);  // the EMF+ header comes first
          EXPECT_EQ(flags & 1, dual ? 1 : 0);
          EXPECT_EQ(U32At(emf, p + 12), 0xDBC01002u);
        }
        plusTypes.push_back(t);
        if (rsize < 12) break;
        p += rsize;
      }
      EXPECT_EQ(p, end);
    } else if (type != 1 && type != 14) {
      ++drawing;
    }
    lastType = type;
    ++records;
    at += size;
  }
  EXPECT_EQ(at, emf.size());
  EXPECT_EQ(U32At(emf, 52), records);  // nRecords
  EXPECT_EQ(lastType, 14u);            // EMR_EOF closes the file
  EXPECT_EQ(drawing > 0, dual);        // EMF fallback records only in a dual file
  EXPECT_FALSE(plusTypes.empty());
  if (!plusTypes.empty()) {
    EXPECT_EQ(plusTypes.back(), 0x4002);  // EndOfFile
  }
  return plusTypes;
}

std::string ReferencePath(const Scene& s) {
  return std::string(RASTRIX_TEST_DATA_DIR) + "/platform/" + s.name + ".emf";
}

}  // namespace

TEST(EmfFile, RecordStructureIsValid) {
  for (const Scene& s : kScenes) {
    SCOPED_TRACE(s.name);
    const std::vector<uint16_t> dual = CheckStructure(RecordScene(s)->Data(), true);
    const std::vector<uint16_t> plusOnly =
        CheckStructure(RecordScene(s, MetafileType::EmfPlusOnly)->Data(), false);
    EXPECT_EQ(dual, plusOnly);  // the same EMF+ records either way
  }
}

// Every part of a split object carries the continuation flag and the object's total size, the
// last one too (a reader that takes the size to be in every part drops four bytes otherwise).
TEST(EmfFile, LargeObjectsAreSplitIntoContinuedRecords) {
  // 300 × 300 pixels of noise around a green middle: several object records, raw or as PNG.
  std::vector<uint32_t> pixels(300 * 300);
  uint32_t seed = 1;
  for (uint32_t& p : pixels) p = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
  for (int y = 100; y < 200; ++y)
    for (int x = 100; x < 200; ++x) pixels[y * 300 + x] = 0xFF00FF00;
  ImagePtr image = Image::FromPixels(300, 300, std::move(pixels));
  for (bool playedOnly : {false, true}) {
    SCOPED_TRACE(playedOnly);
    MetafilePtr mf = vxtest::Record(
        30, 30,
        [&](RecordingGraphics& g) {
          g.DrawImage(image, {0, 0, 30, 30}, {0, 0, 300, 300});
        },
        true, MetafileType::EmfPlusDual, playedOnly);
    const vx::Bytes& bytes = mf->Data();
    if (!playedOnly) CheckStructure(bytes, true);
    int parts = 0;
    for (size_t at = 0; at + 32 <= bytes.size(); at += U32At(bytes, at + 4)) {
      if (U32At(bytes, at) != 70 || U32At(bytes, at + 12) != 0x2B464D45) continue;
      const uint32_t head = U32At(bytes, at + 16);  // type and flags of the first EMF+ record
      if ((head & 0xFFFF) != 0x4008 || ((head >> 24) & 0x7F) != 5) continue;
      ++parts;
      EXPECT_TRUE(head & 0x80000000u) << "part " << parts;
      EXPECT_GT(U32At(bytes, at + 28), 90000u);  // the object's size
    }
    EXPECT_GE(parts, 2);
    // Read back from the bytes alone (not the image the recording remembers).
    Bitmap b = RenderMetafile(*Metafile::FromBytes(bytes), 30, 30);
    EXPECT_EQ(vxtest::Rgb(b, 15, 15), 0x00FF00u);
  }
}

// The recording remembers its images to skip decoding them again; read back from its bytes
// alone it must draw exactly the same.
TEST(EmfFile, ReopenedBytesPlayTheSame) {
  for (const Scene& s : kScenes) {
    SCOPED_TRACE(s.name);
    MetafilePtr mf = RecordScene(s);
    MetafilePtr again = Metafile::FromBytes(mf->Data());
    EXPECT_EQ(again->FrameWidth(), s.width);
    EXPECT_EQ(again->FrameHeight(), s.height);
    EXPECT_EQ(again->Type(), MetafileType::EmfPlusDual);
    Bitmap a = RenderMetafile(*mf, s.width, s.height);
    Bitmap b = RenderMetafile(*again, s.width, s.height);
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), size_t(a.Stride()) * a.Height()), 0);
  }
  EXPECT_THROW(Metafile::FromBytes({1, 2, 3}), EGraphicsError);
}

// Keeps the reference files current: a change in what the recorder writes shows as a failure
// here. RASTRIX_UPDATE_REFERENCE_EMF=1 rewrites them.
TEST(EmfFile, ReferenceFilesAreWhatTheRecorderWrites) {
  const bool update = std::getenv("RASTRIX_UPDATE_REFERENCE_EMF") != nullptr;
  for (const Scene& s : kScenes) {
    MetafilePtr mf = RecordScene(s);
    const vx::Bytes& bytes = mf->Data();
    if (update) mf->SaveToFile(ReferencePath(s));
    const std::string stored = vxtest::ReadFile(ReferencePath(s));
    EXPECT_TRUE(stored.size() == bytes.size() &&
                std::memcmp(stored.data(), bytes.data(), bytes.size()) == 0)
        << ReferencePath(s) << " differs from what the recorder writes now";
  }
}

// An independent reader (emf2svg, reading the EMF records; rsvg rasterising its SVG) against
// our own raster of the EMF+ records. Metric: the share of pixels whose largest channel
// difference exceeds 64, over the reader's canvas.
TEST(EmfFile, IndependentReaderRendersCloseToOurRaster) {
  if (!HaveTool("emf2svg-conv") || !HaveTool("rsvg-convert"))
    GTEST_SKIP() << "emf2svg or rsvg-convert not installed";
  TempDir dir;
  for (const Scene& s : kScenes) {
    if (!s.emf2svgDrawsIt) continue;
    SCOPED_TRACE(s.name);
    MetafilePtr mf = RecordScene(s);
    const std::string emf = dir.File(std::string(s.name) + ".emf");
    const std::string svg = dir.File(std::string(s.name) + ".svg");
    const std::string png = dir.File(std::string(s.name) + ".png");
    mf->SaveToFile(emf);
    ASSERT_EQ(RunCommand("emf2svg-conv -i " + emf + " -o " + svg + " >/dev/null 2>&1"), 0);
    ASSERT_EQ(RunCommand("rsvg-convert -b white " + svg + " -o " + png + " 2>/dev/null"), 0);
    cairo_surface_t* theirs = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(theirs), CAIRO_STATUS_SUCCESS);
    const int w = cairo_image_surface_get_width(theirs), h = cairo_image_surface_get_height(theirs);
    EXPECT_GE(w, s.width - 1);
    EXPECT_GE(h, s.height - 1);
    Bitmap ours = RenderMetafile(*mf, s.width, s.height);
    const uint8_t* data = cairo_image_surface_get_data(theirs);
    const int stride = cairo_image_surface_get_stride(theirs);
    int differing = 0, total = 0;
    for (int y = 0; y < std::min(h, s.height); ++y) {
      for (int x = 0; x < std::min(w, s.width); ++x) {
        uint32_t t;
        std::memcpy(&t, data + y * stride + x * 4, 4);
        const uint32_t o = ours.Pixel(x, y);
        int worst = 0;
        for (int shift : {0, 8, 16})
          worst = std::max(worst, std::abs(int((t >> shift) & 0xFF) - int((o >> shift) & 0xFF)));
        differing += worst > 64;
        ++total;
      }
    }
    cairo_surface_destroy(theirs);
    const double share = double(differing) / total;
    RecordProperty(std::string(s.name) + "_differing_share", std::to_string(share));
    std::printf("%s: %.4f of pixels differ by more than 64\n", s.name, share);
    // emf2svg draws no line caps or dashes and closes open stroked paths: those pixels differ.
    EXPECT_LT(share, 0.04);
  }
}

// Damaged metafiles (cut short, bytes changed) draw what they can and never fail otherwise.
TEST(EmfFile, DamagedBytesNeverCrash) {
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (const Scene& s : kScenes) {
    const vx::Bytes good = RecordScene(s)->Data();
    for (int round = 0; round < 60; ++round) {
      vx::Bytes bad = good;
      if (round % 3 == 0) {
        bad.resize(next() % bad.size());
      } else {
        for (int k = 0; k < 1 + round % 7; ++k) bad[next() % bad.size()] = uint8_t(next() >> 24);
      }
      try {
        MetafilePtr mf = Metafile::FromBytes(bad);
        Bitmap b = RenderMetafile(*mf, 40, 30, (round % 4) * 90);
        (void)b;
      } catch (const EGraphicsError&) {
        // a header that no longer reads as a metafile
      }
    }
  }
}

// An image object that promises far more pixels than the file holds allocates nothing for them.
TEST(EmfFile, ImageLargerThanTheFileIsIgnored) {
  ImagePtr image = Image::FromPixels(200, 200, std::vector<uint32_t>(200 * 200, 0xFF00FF00));
  MetafilePtr mf = vxtest::Record(
      20, 20,
      [&](RecordingGraphics& g) {
        g.DrawImage(image, {0, 0, 20, 20}, {0, 0, 200, 200});
      },
      true, MetafileType::EmfPlusDual, /*playedOnly=*/true);  // raw pixels
  vx::Bytes bytes = mf->Data();
  // The first object part's header: width and height (and the total size) made enormous.
  for (size_t at = 0; at + 48 < bytes.size(); at += 4) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    if (v == 200 && U32At(bytes, at + 4) == 200 && U32At(bytes, at + 8) == 800) {
      const uint32_t huge = 30000;
      std::memcpy(bytes.data() + at, &huge, 4);
      std::memcpy(bytes.data() + at + 4, &huge, 4);
      const uint32_t stride = huge * 4, total = 28 + stride * huge;
      std::memcpy(bytes.data() + at + 8, &stride, 4);
      std::memcpy(bytes.data() + at - 12, &total, 4);  // TotalObjectSize before the object
      break;
    }
  }
  Bitmap b = RenderMetafile(*Metafile::FromBytes(bytes), 20, 20);
  EXPECT_TRUE(vxtest::IsWhite(b, 10, 10));
}
