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

 private:
  void start_locked();
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool started_ = false;
};

}  // namespace orvek::shell
