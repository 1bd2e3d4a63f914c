// Knows whether a mock test is open, and asks before the window closes
// during one.
#pragma once

#include <chrono>

#include "app/shell/shared_flag.h"
#include "platform/shell/app.h"

namespace orvek {

[[noreturn]] void watch_test_open(shell::Window window, SharedFlag test_open_flag,
                                  std::chrono::milliseconds interval);
void guard_close_during_test(const shell::App& app, const shell::Window& window,
                             shell::WindowEvent& event, const SharedFlag& test_open_flag,
                             const SharedFlag& close_prompt_showing);

}  // namespace orvek
