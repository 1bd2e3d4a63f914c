// Shows the main window exactly once per process: at its web view's first
// finished page load, or after the fallback delay if that comes first.
#pragma once

#include <atomic>
#include <chrono>
#include <utility>

#include "common/url.h"
#include "platform/shell/window.h"

namespace orvek {

void on_main_page_load(bool maximized, const shell::Window& window, const Url& url,
                       shell::PageLoadEvent event);
void reveal_after_timeout(shell::Window window, bool maximized, std::chrono::milliseconds delay);
void reveal_main_window_once(const shell::Window& window, bool maximized);
void reveal_main_window(const shell::Window& window, bool maximized);

// A run-once guard that, unlike std::call_once, is never retried after a run
// that ended abnormally: later callers stop with a fatal error instead.
class OnceGuard {
 public:
  template <class F>
  void call(F&& action);

 private:
  enum State : int { not_run, running, done, failed };
  [[noreturn]] static void poisoned();
  std::atomic<int> state_{not_run};
};

template <class F>
void OnceGuard::call(F&& action) {
  for (;;) {
    int seen = state_.load(std::memory_order_acquire);
    if (seen == done) return;
    if (seen == failed) poisoned();
    if (seen == not_run && state_.compare_exchange_strong(seen, running)) {
      struct Poison {
        std::atomic<int>& state;
        bool finished = false;
        ~Poison() {
          state.store(finished ? done : failed, std::memory_order_release);
          state.notify_all();
        }
      } poison{state_};
      std::forward<F>(action)();
      poison.finished = true;
      return;
    }
    state_.wait(running, std::memory_order_acquire);
  }
}

}  // namespace orvek
