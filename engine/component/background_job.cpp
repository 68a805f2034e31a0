#include "engine/component/background_job.h"

#include <system_error>
#include <utility>

namespace vx {

TvxBackgroundJob::~TvxBackgroundJob() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TvxBackgroundJob::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) return;
    // work_ and failure_ belong to this thread while pending_ is set.
    lock.unlock();
    try {
      work_();
    } catch (...) {
      failure_ = std::current_exception();
    }
    lock.lock();
    pending_ = false;
    changed_.notify_all();
  }
}

void TvxBackgroundJob::Start(std::function<void()> work) {
  Finish();
  work_ = std::move(work);
  if (threaded_ && !thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      threaded_ = false;  // no thread to be had (a process at its limit): work here instead
    }
  }
  if (!threaded_) {
    work_();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  changed_.notify_all();
}

void TvxBackgroundJob::Finish() {
  if (thread_.joinable()) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
  }
  work_ = nullptr;  // what the work holds is released here, on the caller's thread
  if (std::exception_ptr failure = std::exchange(failure_, nullptr))
    std::rethrow_exception(failure);
}

}  // namespace vx
