/*
 * Checks TvxRecursionGuard. Enter returns a scope that tests false when its key is already active
 * or when the depth limit given to the constructor has been reached, and that undoes its entry
 * when destroyed. Keys of different kinds with equal values count as different keys, both in the
 * guard and in an unordered_set using Key::Hash.
 */
#include "engine/base/recursion_guard.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <utility>

namespace vx {
namespace {

using Key = TvxRecursionKey;

TEST(RecursionGuard, RefusesAKeyBeingWalkedAndTakesItAgainAfterwards) {
  TvxRecursionGuard guard(8);
  {
    const auto outer = guard.Enter(Key::ObjectNumber(12));
    ASSERT_TRUE(outer);
    EXPECT_TRUE(guard.IsActive(Key::ObjectNumber(12)));
    EXPECT_FALSE(guard.Enter(Key::ObjectNumber(12)));  // a loop back into object 12
    // Another kind of key with the same value is another step.
    const auto inner = guard.Enter(Key::Identity(reinterpret_cast<const void*>(uintptr_t{12})));
    EXPECT_TRUE(inner);
    EXPECT_EQ(guard.Depth(), 2);
  }
  // Leaving the block destroys both scopes, so the depth is back to 0 and object 12 can be entered
  // again.
  EXPECT_EQ(guard.Depth(), 0);
  EXPECT_FALSE(guard.IsActive(Key::ObjectNumber(12)));
  EXPECT_TRUE(guard.Enter(Key::ObjectNumber(12)));
}

TEST(RecursionGuard, StopsAtTheDepthLimitAndCountsAnonymousSteps) {
  TvxRecursionGuard guard(3);
  const auto a = guard.Enter(Key::None());
  const auto b = guard.Enter(Key::None());  // anonymous steps never collide
  const auto c = guard.Enter(Key::ObjectNumber(1));
  EXPECT_TRUE(a && b && c);
  // At depth 3 under a limit of 3, a named key and an anonymous key are both refused.
  EXPECT_FALSE(guard.Enter(Key::ObjectNumber(2)));
  EXPECT_FALSE(guard.Enter(Key::None()));
  EXPECT_EQ(guard.Depth(), 3);  // refused steps leave nothing behind
}

TEST(RecursionGuard, AMovedScopeLeavesOnce) {
  TvxRecursionGuard guard(4);
  {
    auto first = guard.Enter(Key::ObjectNumber(5));
    // The move transfers the entry, so only second leaves on destruction and the depth ends at 0,
    // not -1.
    const auto second = std::move(first);
    EXPECT_FALSE(first.entered());
    EXPECT_TRUE(second.entered());
    const auto other = guard.Enter(Key::ObjectNumber(6));
    EXPECT_EQ(guard.Depth(), 2);
  }
  EXPECT_EQ(guard.Depth(), 0);
}

TEST(RecursionGuard, KeysOfEachKindStayApartInASet) {
  std::unordered_set<Key, Key::Hash> seen;
  EXPECT_TRUE(seen.insert(Key::ObjectNumber(12)).second);
  EXPECT_TRUE(seen.insert(Key::Identity(reinterpret_cast<const void*>(uintptr_t{12}))).second);
  EXPECT_FALSE(seen.insert(Key::ObjectNumber(12)).second);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace vx
