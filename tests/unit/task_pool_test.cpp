/*
 * Checks the process-wide task pool's run_indexed. It must call its function exactly once per
 * index and return only after every call has finished. It must also finish when it is called from
 * inside a pool task while every other worker is held, so it cannot depend on a free worker to
 * make progress.
 */
#include "platform/shell/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvek::shell {
namespace {

TEST(TaskPoolTest, RunIndexedRunsEveryItemOnceAndWaitsForAll) {
  // Zero items is the empty case, and 1, 7 and 100 give fewer and more items than there are
  // workers.
  for (std::size_t count : {0u, 1u, 7u, 100u}) {
    std::vector<std::atomic<int>> runs(count);
    TaskPool::process_pool().run_indexed(count, [&](std::size_t i) { runs[i]++; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << ": " << i;
  }
}

TEST(TaskPoolTest, RunIndexedFromAPoolTaskWhileEveryOtherWorkerIsBusy) {
  TaskPool& pool = TaskPool::process_pool();
  // Every worker but the one that calls run_indexed waits on a gate that
  // opens only after the call has returned.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  unsigned blocked = 0;
  // This assumes the pool has hardware_concurrency workers, with at least two, so that workers - 1
  // blockers leave exactly one worker free.
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i + 1 < workers; ++i) {
    pool.spawn([&] {
      std::unique_lock lock(mutex);
      ++blocked;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
      --blocked;
      changed.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return blocked == workers - 1; });
  }

  std::atomic<int> sum{0};
  std::atomic<bool> done{false};
  pool.spawn([&] {
    // 1 + 2 + ... + 7 = 28, the value checked at the end.
    pool.run_indexed(7, [&](std::size_t i) { sum += static_cast<int>(i) + 1; });
    done = true;
    std::lock_guard lock(mutex);
    changed.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done.load(); });
    // The gate opens only after done is set, so run_indexed had to finish with the gate still
    // closed. Waiting for blocked to reach 0 keeps the stack locals alive until every blocker has
    // left.
    open = true;
    changed.notify_all();
    changed.wait(lock, [&] { return blocked == 0; });
  }
  EXPECT_EQ(sum.load(), 28);
}

}  // namespace
}  // namespace orvek::shell
