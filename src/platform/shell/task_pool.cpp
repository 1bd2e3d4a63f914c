#include "platform/shell/task_pool.h"

#include <algorithm>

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
