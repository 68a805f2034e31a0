/*
 * Checks TvxScopeExit, which runs its callable once when the guard is destroyed, either on a
 * normal exit or while unwinding. An exception thrown by the callable reaches the caller only if
 * no other exception was in flight when the guard was made. A failing cleanup therefore never
 * replaces the exception thrown by the body.
 */
#include "engine/base/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vx {
namespace {

TEST(ScopeExit, RunsOnceOnANormalExitAndOnAnException) {
  int runs = 0;
  {
    TvxScopeExit guard([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  try {
    TvxScopeExit guard([&] { ++runs; });
    throw std::runtime_error("body");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 2);
}

TEST(ScopeExit, AFailingCleanupReachesTheCallerOnlyWhenNothingElseFailed) {
  const auto failingCleanup = [] { throw std::runtime_error("cleanup"); };
  std::string seen;
  try {
    TvxScopeExit guard(failingCleanup);
  } catch (const std::runtime_error& e) {
    seen = e.what();
  }
  EXPECT_EQ(seen, "cleanup");
  try {
    TvxScopeExit guard(failingCleanup);
    // The body's exception is in flight when this guard runs, so the cleanup's exception is
    // dropped and the caller sees "body".
    throw std::runtime_error("body");
  } catch (const std::runtime_error& e) {
    seen = e.what();
  }
  EXPECT_EQ(seen, "body");
}

TEST(ScopeExit, CleanupInsideAnUnwindingDestructorStillReportsItsOwnFailure) {
  // A guard made while another exception is already in flight judges by that moment.
  struct Unwinder {
    std::string* seen;
    ~Unwinder() {
      try {
        // Made while "outer" is unwinding, yet the exception from its own cleanup still arrives
        // here.
        TvxScopeExit guard([] { throw std::runtime_error("inner cleanup"); });
      } catch (const std::runtime_error& e) {
        *seen = e.what();
      }
    }
  };
  std::string seen;
  try {
    Unwinder u{&seen};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(seen, "inner cleanup");
}

}  // namespace
}  // namespace vx
