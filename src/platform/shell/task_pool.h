#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvek::shell {

// A fixed set of worker threads running queued tasks. Started on first use;
// the workers live as long as the process.
class TaskPool {
 public:
  // The process-wide pool, never destroyed: its workers are detached.
  static TaskPool& process_pool();

  void spawn(std::function<void()> task);

  // Runs body(0) to body(count - 1), in that order of start, on the workers
  // and on the calling thread, and returns when all have run. The caller
  // takes items itself instead of waiting for a free worker, so this never
  // waits on a busy pool, even when called from one of its own tasks.
  void run_indexed(std::size_t count, const std::function<void(std::size_t)>& body);

 private:
  void start_locked();
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool started_ = false;
};

}  // namespace orvek::shell
