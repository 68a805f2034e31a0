#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::gfx {

// Waits until as many jobs as were counted have finished. The count is shared with the jobs, so
// that the last one may still let go of it after its waiter has gone.
class JobsDone {
 public:
  JobsDone() : state_(std::make_shared<State>()) {}
  // One more job to wait for; the function returned is called when it is done.
  std::function<void()> Expect();
  void Wait();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
  };
  std::shared_ptr<State> state_;
};

// Threads kept from page to page for the work done beside a page's conversion (its bands, a page
// written ahead). Making threads for each page costs a light page more than they save: each new
// thread's stack and memory arena take the address space's lock, which stalls the page faults
// of the threads already at work.
class WorkerThreads {
 public:
  // The process's workers, kept to its end.
  static WorkerThreads& Shared();

  WorkerThreads() = default;
  ~WorkerThreads();  // waits for the jobs in hand, then for the threads
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // `job` on a thread of its own: one that is free, or a new one (so that jobs waiting on one
  // another never wait for a thread), counted in `done` until it has finished and what it holds
  // is gone. Raises std::system_error when no thread can be made.
  void Run(JobsDone& done, std::function<void()> job);
  // Threads waiting for a job. A thread waits again just after its job's waiter is told.
  int FreeThreads();

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable work_;
  struct Job {
    std::function<void()> work, finished;
  };
  std::vector<Job> jobs_;  // handed over, not yet taken
  int free_ = 0;           // threads waiting for a job
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vx::gfx
