// Recordings are written into the memory of recordings dropped before them: what a page records
// must not depend on what the memory held, and a very large recording's memory is not kept.
#include <gtest/gtest.h>

#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_recorder.h"

namespace {

using namespace vx::gfx;

// A few records of every kind a page writes: state, transforms, a glyph-like path, a rectangle.
MetafilePtr SmallPage() {
  RecordingGraphics g(MetafileType::EmfPlusOnly, 50, 40, 96, 96, true);
  g.SetSmoothingMode(SmoothingMode::AntiAlias);
  g.FillRectangle({0xFFFFFFFF}, {0, 0, 50, 40});
  const auto token = g.Save();
  g.MultiplyWorldTransform({2, 0, 0.5, 2, 3.25, 7.125});
  Path path;
  path.AddBezier({1, 1}, {5, 0}, {9, 3}, {4, 8});  // an odd count of types, padded
  g.FillPath({0xFF102030}, path);
  g.Restore(token);
  g.SetClip(RectF{2, 2, 30, 30}, CombineMode::Intersect);
  return g.Finish();
}

// Many records of other values, to leave its memory full of them.
MetafilePtr BusyPage() {
  RecordingGraphics g(MetafileType::EmfPlusOnly, 500, 400, 96, 96, true);
  for (int i = 0; i < 5000; ++i) {
    Path path;
    path.AddLine({float(i), 1}, {2, float(i)});
    g.FillPath({0xFFABCDEFu - uint32_t(i)}, path);
    g.SetClip(RectF{float(i), 1, 2, 3}, CombineMode::Replace);
  }
  return g.Finish();
}

TEST(RecordingMemory, ARecordingInReusedMemoryEqualsOneInFreshMemory) {
  const vx::Bytes fresh = SmallPage()->Data();
  for (int round = 0; round < 3; ++round) {
    BusyPage();  // dropped at once: its memory is there for the next recording
    EXPECT_GT(SpareRecordingCapacity(), 0u);
    EXPECT_EQ(SmallPage()->Data(), fresh);
  }
}

TEST(RecordingMemory, TheMemoryOfAVeryLargeRecordingIsNotKept) {
  BusyPage();
  const size_t kept = SpareRecordingCapacity();
  // A path of more points than a spare may hold bytes.
  Path path;
  for (int i = 0; i < 600000; ++i) path.AddLine({float(i), 0}, {float(i), 1});
  {
    RecordingGraphics g(MetafileType::EmfPlusOnly, 100, 100, 96, 96, true);
    g.FillPath({0xFF000000}, path);
    ASSERT_GT(g.Finish()->Data().size(), kMaxSpareRecordingBytes);
  }
  EXPECT_LE(SpareRecordingCapacity(), kept);
}

}  // namespace
