#include "engine/base/pixel_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Sizes about the threshold where buffers leave the heap for mappings of their own, and sizes
// that are no whole number of large pages: every byte asked for must be there to write and read
// back, and given back without harm.
TEST(PixelMemory, EveryByteAskedForHoldsWhatIsWritten) {
  const size_t large = vx::kLargePixelMemory;
  for (size_t bytes : {size_t{1}, size_t{4096}, large - 1, large, large + 1, 3 * large + 12345}) {
    SCOPED_TRACE(bytes);
    void* data = vx::AllocatePixelMemory(bytes);
    ASSERT_NE(data, nullptr);
    // Large buffers start on a large page, or the system could not hold them in one.
    if (bytes >= large) EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % vx::kLargePage, 0u);
    auto* p = static_cast<uint8_t*>(data);
    std::memset(p, 0xA5, bytes);
    EXPECT_EQ(p[0], 0xA5);
    EXPECT_EQ(p[bytes - 1], 0xA5);
    vx::FreePixelMemory(data, bytes);
  }
}

TEST(PixelMemory, ContainersGrowAcrossTheThresholdKeepingTheirBytes) {
  vx::PixelBytes bytes(1000, 0x5A);
  bytes.resize(vx::kLargePixelMemory + 7);  // moved from the heap into a mapping
  EXPECT_EQ(bytes[999], 0x5A);
  bytes[bytes.size() - 1] = 1;
  bytes.resize(10);
  bytes.shrink_to_fit();  // and back
  EXPECT_EQ(bytes[9], 0x5A);
}

}  // namespace
