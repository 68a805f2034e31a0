#pragma once

// Runs a clean-up when a scope ends, however it ends: undoing a save, closing what was opened.
// When the scope is left by an exception, a failure of the clean-up itself is dropped, so that
// the first failure is the one reported; on a normal exit it goes on to the caller.
#include <exception>
#include <utility>

namespace vx {

template <typename Cleanup>
class TvxScopeExit {
 public:
  explicit TvxScopeExit(Cleanup cleanup)
      : cleanup_(std::move(cleanup)), exceptions_(std::uncaught_exceptions()) {}
  TvxScopeExit(const TvxScopeExit&) = delete;
  TvxScopeExit& operator=(const TvxScopeExit&) = delete;

  ~TvxScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() == exceptions_) {
      cleanup_();
      return;
    }
    try {
      cleanup_();
    } catch (...) {
      // The exception already on its way is the one the caller sees.
    }
  }

 private:
  Cleanup cleanup_;
  int exceptions_;
};

}  // namespace vx
