/*
 * Tracks whether a mock-test page is open and guards closing during one. A watcher thread polls
 * the window's address and stores the path's classification in the shared flag. The close listener
 * reads that flag and cancels the close. A second flag keeps only one question showing until its
 * answer clears it.
 */
#include "app/shell/test_guard.h"

#include <array>
#include <thread>
#include <vector>

namespace orvek {

namespace {

constexpr std::array<std::string_view, 5> kTestKinds = {"full", "reading", "writing", "speaking",
                                                        "listening"};

std::string_view strip_slashes(std::string_view path) {
  const auto first = path.find_first_not_of('/');
  if (first == std::string_view::npos) return {};
  const auto last = path.find_last_not_of('/');
  // E.g. "//mock/full/3/" becomes "mock/full/3"; a path made only of slashes gives empty text.
  return path.substr(first, last - first + 1);
}

// Every piece between slashes, empty ones included.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  for (;;) {
    const auto slash = path.find('/');
    // substr with npos takes the rest, so "a//b" gives "a", "" and "b", and empty text gives one
    // empty segment.
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

bool is_test_kind(std::string_view segment) {
  for (auto kind : kTestKinds) {
    if (segment == kind) return true;
  }
  return false;
}

}  // namespace

bool is_test_path(std::string_view path) {
  const auto segments = split_segments(strip_slashes(path));
  if (segments.size() != 3 && segments.size() != 4) return false;
  if (segments[0] != "mock" || !is_test_kind(segments[1])) return false;
  // E.g. mock/reading/7 and mock/reading/7/answers are test pages; mock/reading/7/review is not.
  return segments.size() == 3 || segments[3] != "review";
}

void watch_test_open(shell::Window window, SharedFlag test_open_flag,
                     std::chrono::milliseconds interval) {
  for (;;) {
    std::this_thread::sleep_for(interval);
    auto url = window.read_url();
    if (!url) continue;  // busy or gone: keep the last answer
    // Stored on every pass; nothing else is ordered by this flag.
    test_open_flag->store(is_test_path(url->path), std::memory_order_relaxed);
  }
}

void guard_close_during_test(const shell::App& app, const shell::Window& window,
                             shell::WindowEvent& event, const SharedFlag& test_open_flag,
                             const SharedFlag& close_prompt_showing) {
  if (event.kind != shell::WindowEvent::Kind::close_requested) return;
  if (!test_open_flag->load(std::memory_order_relaxed)) return;
  // The close is cancelled even when the question is already showing.
  event.prevent_close();
  // The exchange keeps a second question off the screen.
  if (close_prompt_showing->exchange(true)) return;

  shell::MessageDialog question;
  question.title = kCloseQuestionTitle;
  question.message = kCloseQuestionText;
  question.kind = shell::MessageKind::info;
  question.ok_label = kCloseLabel;
  question.cancel_label = kStayLabel;
  app.dialogs().show_message_dialog(std::move(question),
                                    [window, close_prompt_showing](bool confirmed) {
                                      on_close_answer(window, close_prompt_showing, confirmed);
                                    });
}

void on_close_answer(const shell::Window& window, const SharedFlag& close_prompt_showing,
                     bool confirmed) {
  // Cleared before the answer is acted on, so if the user stayed, a later close request can ask
  // again.
  close_prompt_showing->store(false);
  // Destroyed rather than closed again, so the guard is not asked twice.
  if (confirmed) ignore(window.destroy());
}

}  // namespace orvek
