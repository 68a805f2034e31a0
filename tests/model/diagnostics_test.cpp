/*
 * Checks that the diagnostics list keeps only its first kMaxEntries entries, counts every later
 * one as dropped, and that Clear empties the entries and resets the count.
 */
#include "engine/model/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(Diagnostics, KeepsTheFirstThousandAndCountsTheRest) {
  TvxDiagnostics list;
  for (size_t i = 0; i < TvxDiagnostics::kMaxEntries + 5; ++i)
    list.Add("skipped " + std::to_string(i), "object " + std::to_string(i));
  ASSERT_EQ(list.Entries().size(), TvxDiagnostics::kMaxEntries);
  // The last entry kept is number 999, so the list keeps the earliest additions and drops the
  // newest ones.
  EXPECT_EQ(list.Entries().back().what, "skipped 999");
  EXPECT_EQ(list.Dropped(), 5u);
  list.Clear();
  EXPECT_TRUE(list.Entries().empty());
  EXPECT_EQ(list.Dropped(), 0u);
}

}  // namespace
}  // namespace vx
