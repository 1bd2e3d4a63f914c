// Knows whether a mock test is open, and asks before the window closes
// during one.
#pragma once

#include <chrono>
#include <string_view>

#include "app/shell/shared_flag.h"
#include "platform/shell/app.h"

namespace orvek {

// The close question's texts.
inline constexpr std::string_view kCloseQuestionText =
    "A test is open. Your answers so far are saved. Close the app anyway?";
inline constexpr std::string_view kCloseQuestionTitle = "Close Tolva ORVEK?";
inline constexpr std::string_view kCloseLabel = "Close";
inline constexpr std::string_view kStayLabel = "Stay";

// Whether a serialised URL path is a mock-test page: "mock", then one of
// "full", "reading", "writing", "speaking", "listening", then any segment,
// and optionally a fourth segment other than "review". Leading and trailing
// slashes are ignored; inner empty segments count.
bool is_test_path(std::string_view path);

// Thread body: every `interval` (sleeping first) classifies the page the
// window shows and stores the result in `test_open_flag`. Never returns.
[[noreturn]] void watch_test_open(shell::Window window, SharedFlag test_open_flag,
                                  std::chrono::milliseconds interval);

// Window-event listener: while a test is open a close request is cancelled
// and, unless the question is already on screen, the user is asked.
void guard_close_during_test(const shell::App& app, const shell::Window& window,
                             shell::WindowEvent& event, const SharedFlag& test_open_flag,
                             const SharedFlag& close_prompt_showing);

// The user's answer to the close question (on the dialog's worker thread).
void on_close_answer(const shell::Window& window, const SharedFlag& close_prompt_showing,
                     bool confirmed);

}  // namespace orvek
