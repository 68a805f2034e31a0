#include "engine/devices/font_program_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(FontProgramCache, AHashClashIsNotAHit) {
  TvxFontProgramCache<std::string> cache;
  const Bytes a = {1, 2, 3}, b = {4, 5, 6};
  // The same hash given for two programs, as a clash of the 32-bit hash would give it.
  cache.Add(7, std::make_shared<const Bytes>(a), std::make_unique<std::string>("a"));
  EXPECT_EQ(*cache.Find(7, a), "a");
  EXPECT_EQ(cache.Find(7, b), nullptr);
  cache.Add(7, std::make_shared<const Bytes>(b), std::make_unique<std::string>("b"));
  EXPECT_EQ(*cache.Find(7, b), "b");
  EXPECT_EQ(*cache.Find(7, a), "a");
  EXPECT_EQ(cache.Find(8, a), nullptr);
  EXPECT_EQ(cache.Size(), 2u);
}

}  // namespace
}  // namespace vx
