#pragma once

#include <functional>

#include "common/result.h"

namespace orvek::shell {

// The backend's event loop, as the rest of the shell sees it.
class EventLoop {
 public:
  virtual ~EventLoop() = default;

  virtual bool is_loop_thread() const = 0;

  // Queues `fn` to run on the loop thread; requests from one thread run in
  // the order of posting. Fails once the loop has ended. A request still
  // queued when the loop ends is destroyed without running.
  virtual Result<void> post(std::function<void()> fn) = 0;

  // Ends the loop; the run call then returns.
  virtual void quit() = 0;
};

// Runs `fn` at once on the loop thread, or posts it from any other thread.
Result<void> run_on_loop(EventLoop& loop, std::function<void()> fn);

}  // namespace orvek::shell
