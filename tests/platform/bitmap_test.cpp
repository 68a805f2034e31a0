// Bitmaps are filled whole with their colour when made, large ones on several threads.
#include "platform/graphics/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::gfx {
namespace {

// The first and last row, and every 97th byte between: a part left unfilled is far longer.
void ExpectFilled(const Bitmap& b, uint32_t word, const char* what) {
  const size_t bytes = size_t(b.Stride()) * b.Height();
  const uint8_t* data = b.Row(0);
  for (size_t i = 0; i < bytes;
       i += (i < size_t(b.Stride()) || i + b.Stride() >= bytes) ? 4 : 97 * 4) {
    uint32_t got;
    std::memcpy(&got, data + i, 4);
    ASSERT_EQ(got, word) << what << " at byte " << i;
  }
}

TEST(Bitmap, LargeBitmapsAreFilledWholeWithTheirColour) {
  // Small, just over two parts of 4 MiB, and a page at 300 dpi with a ragged last part.
  for (const auto& [w, h] : {std::pair{3, 5}, std::pair{1024, 2049}, std::pair{3401, 4401}}) {
    ExpectFilled(Bitmap(w, h), 0xFFFFFFFFu, "white");
    ExpectFilled(Bitmap(w, h, 0x00000000u), 0u, "transparent");
    // Not four equal bytes: filled word by word.
    ExpectFilled(Bitmap(w, h, 0xFFFF0000u), 0xFFFF0000u, "red");
  }
}

}  // namespace
}  // namespace vx::gfx
