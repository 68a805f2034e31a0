#include "platform/graphics/worker_threads.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

namespace vx::gfx {
namespace {

// Jobs that wait for one another each get a thread, however many there are; once done, their
// threads take the next jobs rather than new threads being made.
TEST(WorkerThreads, JobsWaitingForOneAnotherEachHaveAThreadAndThreadsAreKept) {
  WorkerThreads workers;
  constexpr int kJobs = 12;
  std::latch allStarted(kJobs);
  std::mutex mutex;
  std::set<std::thread::id> first, second;
  JobsDone done;
  for (int i = 0; i < kJobs; ++i) {
    workers.Run(done, [&] {
      allStarted.arrive_and_wait();  // none finishes before all have started
      std::lock_guard lock(mutex);
      first.insert(std::this_thread::get_id());
    });
  }
  done.Wait();
  EXPECT_EQ(first.size(), size_t(kJobs));
  // A job is told done just before its thread waits again.
  while (workers.FreeThreads() < kJobs) std::this_thread::yield();
  for (int i = 0; i < kJobs; ++i) {
    workers.Run(done, [&] {
      std::lock_guard lock(mutex);
      second.insert(std::this_thread::get_id());
    });
  }
  done.Wait();
  for (const std::thread::id& id : second) EXPECT_TRUE(first.count(id));
}

}  // namespace
}  // namespace vx::gfx
