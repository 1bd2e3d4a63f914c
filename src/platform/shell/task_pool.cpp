#include "platform/shell/task_pool.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace orvek::shell {

TaskPool& TaskPool::process_pool() {
  static TaskPool* pool = new TaskPool;
  return *pool;
}

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!started_) start_locked();
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

namespace {

// One run_indexed call. Workers may pick up its helper tasks after it has
// returned, so they share this by pointer and touch `body` only for an item
// they claimed, which the caller waits for.
struct IndexedRun {
  IndexedRun(std::size_t count, const std::function<void(std::size_t)>& body)
      : count(count), body(&body) {}

  // Runs items until none is left to claim.
  void take_items() {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      (*body)(i);
      std::lock_guard lock(mutex);
      if (++finished == count) all_finished.notify_all();
    }
  }

  const std::size_t count;
  const std::function<void(std::size_t)>* const body;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable all_finished;
  std::size_t finished = 0;
};

}  // namespace

void TaskPool::run_indexed(std::size_t count, const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  auto run = std::make_shared<IndexedRun>(count, body);
  for (std::size_t helper = 1; helper < count; ++helper) {
    spawn([run] { run->take_items(); });
  }
  run->take_items();
  std::unique_lock lock(run->mutex);
  run->all_finished.wait(lock, [&] { return run->finished == count; });
}

void TaskPool::start_locked() {
  started_ = true;
  const unsigned count = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty(); });
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace orvek::shell
