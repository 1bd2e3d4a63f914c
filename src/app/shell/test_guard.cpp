#include "app/shell/test_guard.h"

#include <thread>

namespace orvek {

void watch_test_open(shell::Window, SharedFlag, std::chrono::milliseconds interval) {
  for (;;) std::this_thread::sleep_for(interval);
}

void guard_close_during_test(const shell::App&, const shell::Window&, shell::WindowEvent&,
                             const SharedFlag&, const SharedFlag&) {}

}  // namespace orvek
