/*
 * Runs the window handle's operations against the native window on the event loop thread. On that
 * thread they act at once; from any other thread they are posted. request posts an action and does
 * not wait for it. ask posts a question and blocks the caller on a promise until the loop answers.
 * read_url and evaluate_script use ask, and pregrant_permissions works only on the loop thread.
 */
#include "platform/shell/window.h"

#include <future>

namespace orvek::shell {

namespace {
constexpr const char* kWindowGone = "window not found";
constexpr const char* kLoopEnded = "the event loop has ended";
}  // namespace

Result<void> run_on_loop(EventLoop& loop, std::function<void()> fn) {
  // Off the loop, fn is only queued, and the result tells only whether the post succeeded.
  if (loop.is_loop_thread()) {
    fn();
    return {};
  }
  return loop.post(std::move(fn));
}

const std::string& Window::label() const { return state_->label; }

Result<void> Window::request(std::function<void(NativeWindow&)> action) const {
  if (state_->loop->is_loop_thread()) {
    // Only this path reports a missing window. A posted action checks native when it runs and
    // otherwise does nothing.
    if (!state_->native) return fail(kWindowGone);
    action(*state_->native);
    return {};
  }
  // The copied shared state keeps the WindowState alive until the action has run, even if the
  // handle is gone.
  return state_->loop->post([state = state_, action = std::move(action)] {
    if (state->native) action(*state->native);
  });
}

template <class T>
Result<T> Window::ask(
    std::function<void(NativeWindow&, std::function<void(Result<T>)>)> question) const {
  // The promise travels with the posted request: if the loop ends and drops
  // the request unrun, the promise breaks and the wait ends with an error.
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto answer = promise->get_future();
  auto posted = state_->loop->post([state = state_, promise, question = std::move(question)] {
    if (!state->native) {
      promise->set_value(fail(kWindowGone));
      return;
    }
    question(*state->native,
             [promise](Result<T> result) { promise->set_value(std::move(result)); });
  });
  // If posting fails, the loop's error is returned at once, without waiting on the future.
  if (!posted) return fail(posted.error());
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return fail(kLoopEnded);
  }
}

Result<void> Window::show() const {
  return request([](NativeWindow& w) { w.show(); });
}
Result<void> Window::maximize() const {
  return request([](NativeWindow& w) { w.maximize(); });
}
Result<void> Window::focus() const {
  return request([](NativeWindow& w) { w.focus(); });
}
Result<void> Window::hide() const {
  return request([](NativeWindow& w) { w.hide(); });
}
Result<void> Window::set_title(std::string title) const {
  return request([title = std::move(title)](NativeWindow& w) { w.set_title(title); });
}
Result<void> Window::set_icon(Rgba icon) const {
  return request([icon = std::move(icon)](NativeWindow& w) { w.set_icon(icon); });
}
Result<void> Window::destroy() const {
  return request([](NativeWindow& w) { w.destroy(); });
}

Result<void> Window::pregrant_permissions(std::vector<std::string> origins,
                                          std::vector<PermissionKind> kinds) const {
  // It calls the native window directly and returns its result at once, which is possible only on
  // the loop thread.
  if (!state_->loop->is_loop_thread()) return fail("not on the event loop thread");
  if (!state_->native) return fail(kWindowGone);
  return state_->native->pregrant_permissions(origins, kinds);
}

Result<Url> Window::read_url() const {
  // Starts as the window-gone error, so a destroyed native window on the loop thread reports
  // exactly that.
  Result<std::string> text = fail(kWindowGone);
  if (state_->loop->is_loop_thread()) {
    if (state_->native) text = state_->native->url();
  } else {
    text = ask<std::string>(
        [](NativeWindow& w, std::function<void(Result<std::string>)> done) { done(w.url()); });
  }
  if (!text) return fail(text.error());
  return parse_url(*text);
}

Result<std::string> Window::evaluate_script(std::string script) const {
  // On the loop thread, ask would block the very loop that has to run the script, so the call
  // fails at once instead.
  if (state_->loop->is_loop_thread()) return fail("evaluate_script waits for the event loop");
  return ask<std::string>(
      [script = std::move(script)](NativeWindow& w, std::function<void(Result<std::string>)> done) {
        w.evaluate_script(script, std::move(done));
      });
}

}  // namespace orvek::shell
