// A glyph filled in one call is recorded as the calls one by one record it, wherever the group of
// records it falls in closes, whatever the size of its outline and in a dual recording too.
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_recorder.h"

namespace {

using namespace vx::gfx;

// An outline of `points` points (at least two), placed and shaped by `seed`.
Path Outline(int points, int seed) {
  Path path(seed % 2 ? FillMode::Winding : FillMode::Alternate);
  for (int i = 0; i + 1 < points; i += 2)
    path.AddLine({float(seed + i) / 7, float(i) / 3}, {float(i) / 5, float(seed) / 11});
  path.CloseFigure();
  return path;
}

struct GlyphRun {
  const char* name;
  MetafileType type;
  int glyphs;
  std::function<int(int)> pointsOf;  // of glyph i
};

const GlyphRun kRuns[] = {
    {"one glyph", MetafileType::EmfPlusOnly, 1, [](int) { return 12; }},
    // Enough glyphs of odd sizes that groups close at many places among a glyph's records.
    {"groups closing", MetafileType::EmfPlusOnly, 3000, [](int i) { return 2 + i % 37; }},
    {"no outline", MetafileType::EmfPlusOnly, 3, [](int) { return 0; }},
    {"outline past one record", MetafileType::EmfPlusOnly, 2, [](int) { return 9000; }},
    {"dual", MetafileType::EmfPlusDual, 40, [](int i) { return 4 + i; }},
};

vx::Bytes Record(const GlyphRun& run, bool oneCall) {
  RecordingGraphics g(run.type, 300, 200, 96, 96, true);
  g.SetWorldTransform({1, 0, 0, 1, 0.25, 0.5});
  for (int i = 0; i < run.glyphs; ++i) {
    const int points = run.pointsOf(i);
    const Path glyph = points ? Outline(points, i) : Path();
    const Matrix prepend{12.3 + i, 0.1, -0.2, 12.3, 10.0 / 3 + i, 7.1};
    const SolidBrush brush{0xFF000000u + uint32_t(i)};
    const auto hint =
        i % 2 ? TextRenderingHint::AntiAliasGridFit : TextRenderingHint::SingleBitPerPixelGridFit;
    if (oneCall) {
      g.FillGlyph(brush, glyph, prepend, hint);
    } else {
      const auto token = g.Save();
      g.SetTextRenderingHint(hint);
      g.MultiplyWorldTransform(prepend, MatrixOrder::Prepend);
      g.FillPath(brush, glyph);
      g.Restore(token);
    }
  }
  // What follows sees the same state and tokens.
  g.Restore(g.Save());
  g.FillRectangle({0xFF00FF00u}, {1, 2, 3, 4});
  return g.Finish()->Data();
}

TEST(GlyphRecords, OneCallRecordsAsTheCallsOneByOne) {
  for (const GlyphRun& run : kRuns) {
    SCOPED_TRACE(run.name);
    EXPECT_EQ(Record(run, true), Record(run, false));
  }
}

}  // namespace
