#include "platform/graphics/worker_threads.h"

#include <memory>
#include <utility>

namespace vx::gfx {

WorkerThreads& WorkerThreads::Shared() {
  // Never destroyed: when the process ends, a thread may still be at a job, waiting for rows
  // no one will ask for, and joining it would keep the process from ending.
  static WorkerThreads* const workers = std::make_unique<WorkerThreads>().release();
  return *workers;
}

WorkerThreads::~WorkerThreads() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerThreads::Run(JobsDone& done, std::function<void()> job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back({std::move(job), done.Expect()});
  if (free_ >= int(jobs_.size())) {
    lock.unlock();
    work_.notify_one();
    return;
  }
  try {
    threads_.emplace_back([this] { Serve(); });
  } catch (...) {
    const std::function<void()> finished = std::move(jobs_.back().finished);
    jobs_.pop_back();
    finished();
    throw;
  }
}

int WorkerThreads::FreeThreads() {
  std::lock_guard lock(mutex_);
  return free_;
}

void WorkerThreads::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++free_;
    work_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    --free_;
    if (jobs_.empty()) return;  // stopped
    Job job = std::move(jobs_.back());
    jobs_.pop_back();
    lock.unlock();
    job.work();
    // What the job holds goes before its waiter is told: the waiter may then let go of what
    // that refers to, or end the process.
    job.work = nullptr;
    job.finished();
    job.finished = nullptr;
    lock.lock();
  }
}

std::function<void()> JobsDone::Expect() {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->running;
  }
  return [state = state_] {
    std::lock_guard lock(state->mutex);
    if (--state->running == 0) state->done.notify_all();
  };
}

void JobsDone::Wait() {
  std::unique_lock lock(state_->mutex);
  state_->done.wait(lock, [&] { return state_->running == 0; });
}

}  // namespace vx::gfx
