#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace vx {

// One piece of work at a time on a thread of its own, so the caller can go on with the next
// while it runs. Finish waits for it and raises whatever it raised; the thread is always joined,
// by Finish or, when the caller unwinds, by the destructor (whose exception is then dropped, the
// caller's own being the one that stands). Without a thread (`threaded` false) Start runs the
// work at once and raises from it, which is the sequential order exactly.
class TvxBackgroundJob {
 public:
  explicit TvxBackgroundJob(bool threaded) : threaded_(threaded) {}
  ~TvxBackgroundJob();
  TvxBackgroundJob(const TvxBackgroundJob&) = delete;
  TvxBackgroundJob& operator=(const TvxBackgroundJob&) = delete;

  // Finishes any earlier work first (raising its failure instead of starting).
  void Start(std::function<void()> work);
  // Waits for the work started last; raises what it raised. Nothing to do when none runs.
  void Finish();

 private:
  bool threaded_;
  std::function<void()> work_;
  std::thread thread_;
  std::exception_ptr failure_;
};

}  // namespace vx
