#include "engine/component/background_job.h"

#include <system_error>
#include <utility>

namespace vx {

TvxBackgroundJob::~TvxBackgroundJob() {
  if (thread_.joinable()) thread_.join();
}

void TvxBackgroundJob::Start(std::function<void()> work) {
  Finish();
  work_ = std::move(work);
  if (threaded_) {
    // work_ and failure_ are touched by the thread alone until it is joined.
    try {
      thread_ = std::thread([this] {
        try {
          work_();
        } catch (...) {
          failure_ = std::current_exception();
        }
      });
      return;
    } catch (const std::system_error&) {
      // No thread to be had (a process at its limit): the work is done here instead.
    }
  }
  work_();
}

void TvxBackgroundJob::Finish() {
  if (thread_.joinable()) thread_.join();
  work_ = nullptr;  // what the work holds is released here, on the caller's thread
  if (std::exception_ptr failure = std::exchange(failure_, nullptr))
    std::rethrow_exception(failure);
}

}  // namespace vx
