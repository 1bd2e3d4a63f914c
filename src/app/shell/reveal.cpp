/*
 * Shows the main window once through one process-wide guard, from whichever comes first: a
 * finished page load or the timeout thread.
 */
#include "app/shell/reveal.h"

#include <thread>

#include "platform/shell/panic.h"

namespace orvek {

namespace {
// Shared by both paths, so the later caller returns without showing the window again.
OnceGuard reveal_guard;
}

void OnceGuard::poisoned() { shell::fatal_error("Once instance has previously been poisoned"); }

void on_main_page_load(bool maximized, const shell::Window& window, const Url&,
                       shell::PageLoadEvent event) {
  if (event == shell::PageLoadEvent::finished) reveal_main_window_once(window, maximized);
}

void reveal_after_timeout(shell::Window window, bool maximized, std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  reveal_main_window_once(window, maximized);
}

void reveal_main_window_once(const shell::Window& window, bool maximized) {
  reveal_guard.call([&] { reveal_main_window(window, maximized); });
}

void reveal_main_window(const shell::Window& window, bool maximized) {
  // The results are ignored, so one failed step does not stop the others.
  ignore(window.show());
  if (maximized) ignore(window.maximize());
  ignore(window.focus());
}

}  // namespace orvek
