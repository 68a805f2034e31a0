#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vx {

// One piece of work at a time on a thread of its own, so the caller can go on with the next
// while it runs. The thread is made on the first Start and kept for every later piece, so what
// the work keeps per thread (scratch buffers, the allocator's arena) stays warm from page to page.
// Finish waits for the piece started last and raises whatever it raised; the thread is always
// joined by the destructor, after the piece under way (whose exception is then dropped, the
// caller's own being the one that stands). Without a thread (`threaded` false, or none to be had)
// Start runs the work at once and raises from it, which is the sequential order exactly.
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
  void Run();

  bool threaded_;
  std::function<void()> work_;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // work_ handed over and not yet done
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vx
