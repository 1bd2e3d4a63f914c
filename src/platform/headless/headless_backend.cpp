/*
 * Runs windows and dialogs with no toolkit behind them: HeadlessLoop runs posted functions one by
 * one on the thread that entered run_event_loop, HeadlessWindow keeps each call as a string plus
 * its visible, title, icon and address state, and HeadlessBackend logs dialogs and launched
 * addresses for a caller to read back. A caller drives the loop thread with simulate, which posts
 * work and blocks until it has run or been dropped. Each state change calls changed(), waking
 * wait_until so it can recheck its condition. Windows enter the backend's windows_ map by label in
 * create_window and leave it in their destructor, both under the backend's mutex_.
 */
#include "platform/headless/headless_backend.h"

#include <future>

namespace orvek::headless {

// ---- HeadlessLoop -------------------------------------------------------------

bool HeadlessLoop::is_loop_thread() const { return std::this_thread::get_id() == owner_; }

// Fails once run() has ended, so no work is queued that would never run.
Result<void> HeadlessLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return fail("the event loop has ended");
    queue_.push_back(std::move(fn));
  }
  // Notified after the lock is released, so the woken run() can take the mutex at once.
  wake_.notify_all();
  return {};
}

void HeadlessLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

bool HeadlessLoop::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

// Each function is taken under the lock but run unlocked, so it may post more work without
// deadlock. quit_ is checked before the queue, so a quit wins over any work still queued.
void HeadlessLoop::run() {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      if (quit_) break;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }
  // The leftover queue is swapped out so its functions are destroyed after the lock is released;
  // for simulate this breaks each waiting promise.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped.swap(queue_);
  }
  // Dropped requests are destroyed here, unrun, outside the lock.
}

// ---- HeadlessWindow -----------------------------------------------------------

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, shell::WindowSpec window_spec,
                               shell::NativeWindowEvents events)
    : backend_(backend),
      spec_(std::move(window_spec)),
      events_(std::move(events)),
      url_(spec_.url),
      visible_(spec_.visible),
      title_(spec_.config.title),
      icon_(spec_.icon) {}

// The map is keyed by label, so this searches by pointer. If a later window took the same label,
// the entry points to that window and this one removes nothing.
HeadlessWindow::~HeadlessWindow() {
  std::lock_guard lock(backend_.mutex_);
  for (auto it = backend_.windows_.begin(); it != backend_.windows_.end(); ++it) {
    if (it->second == this) {
      backend_.windows_.erase(it);
      break;
    }
  }
}

// Every recorded call also wakes wait_until, so a caller can wait for a call to appear in calls().
void HeadlessWindow::record(std::string call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  backend_.changed();
}

void HeadlessWindow::show() {
  {
    std::lock_guard lock(mutex_);
    visible_ = true;
  }
  record("show");
}
void HeadlessWindow::maximize() { record("maximize"); }
void HeadlessWindow::focus() { record("focus"); }
void HeadlessWindow::hide() {
  {
    std::lock_guard lock(mutex_);
    visible_ = false;
  }
  record("hide");
}
void HeadlessWindow::set_title(const std::string& title) {
  {
    std::lock_guard lock(mutex_);
    title_ = title;
  }
  record("title:" + title);
}
void HeadlessWindow::set_icon(const shell::Rgba& icon) {
  {
    std::lock_guard lock(mutex_);
    icon_ = icon;
  }
  record("icon:" + std::to_string(icon.width) + "x" + std::to_string(icon.height));
}

// A second call does nothing. The callback runs from a local copy, so it stays alive even if
// running it frees this window and its events_.
void HeadlessWindow::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  record("destroy");
  // Like a real toolkit: the window is gone before `destroy` returns.
  auto destroyed = events_.destroyed;
  if (destroyed) destroyed();
}

// Fails while fail_url_reads(true) is in effect, with the stored address left as it is.
Result<std::string> HeadlessWindow::url() {
  std::lock_guard lock(mutex_);
  if (url_fails_) return fail("the web view is busy");
  return url_;
}

Result<void> HeadlessWindow::pregrant_permissions(const std::vector<std::string>&,
                                                  const std::vector<shell::PermissionKind>&) {
  return fail("this web view has no permission store");
}

void HeadlessWindow::evaluate_script(const std::string&,
                                     std::function<void(Result<std::string>)> done) {
  done(fail("the headless backend runs no scripts"));
}

void HeadlessWindow::set_url(std::string url) {
  {
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
  }
  backend_.changed();
}

void HeadlessWindow::fail_url_reads(bool fail) {
  std::lock_guard lock(mutex_);
  url_fails_ = fail;
}

// A navigation handler that refuses the address stops the load before the address changes. With
// finish false the page is left in the started state.
void HeadlessWindow::load(const std::string& url, bool finish) {
  if (!navigate(url)) return;
  set_url(url);
  if (events_.page_load) events_.page_load(shell::PageLoadEvent::started, url);
  if (finish && events_.page_load) events_.page_load(shell::PageLoadEvent::finished, url);
}

// Returns false only when a close handler refuses; with no handler the window is destroyed.
bool HeadlessWindow::request_close() {
  if (destroyed_) return true;
  if (events_.close_requested && !events_.close_requested()) return false;
  destroy();
  return true;
}

// With no navigation handler every address is allowed.
bool HeadlessWindow::navigate(const std::string& url, bool user_gesture) {
  return events_.navigation ? events_.navigation({url, user_gesture}) : true;
}

shell::NewWindowAnswer HeadlessWindow::request_new_window(const std::string& url,
                                                          bool user_gesture) {
  return events_.new_window ? events_.new_window({url, user_gesture})
                            : shell::NewWindowAnswer::allow;
}

// With no permission handler the request gets use_default.
shell::PermissionAnswer HeadlessWindow::request_permission(shell::PermissionKind kind) {
  return events_.permission ? events_.permission(kind) : shell::PermissionAnswer::use_default;
}

void HeadlessWindow::page_call(shell::PageCallRequest request) {
  if (events_.page_call) events_.page_call(std::move(request));
}

std::vector<std::string> HeadlessWindow::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
bool HeadlessWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}
std::string HeadlessWindow::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}
std::optional<shell::Rgba> HeadlessWindow::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

// ---- HeadlessBackend ----------------------------------------------------------

HeadlessBackend::HeadlessBackend(std::filesystem::path data_folder)
    : data_folder_(std::move(data_folder)), loop_(std::make_shared<HeadlessLoop>()) {}

// Marks the calling thread as the loop thread; run_event_loop marks its own thread again when it
// starts.
Result<std::shared_ptr<shell::EventLoop>> HeadlessBackend::create_event_loop() {
  loop_->owner_ = std::this_thread::get_id();
  return std::shared_ptr<shell::EventLoop>(loop_);
}

// Once the loop ends, callbacks of dialogs still open are destroyed unrun outside the lock, then
// waiters are woken to see the change.
void HeadlessBackend::run_event_loop() {
  loop_->owner_ = std::this_thread::get_id();
  loop_->run();
  std::deque<std::pair<MessageDialog, std::function<void(DialogOutcome)>>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(open_dialogs_);
  }
  dropped.clear();
  changed();
}

Result<std::unique_ptr<shell::NativeWindow>> HeadlessBackend::create_window(
    const shell::WindowSpec& window_spec, shell::NativeWindowEvents events) {
  auto window = std::make_unique<HeadlessWindow>(*this, window_spec, std::move(events));
  {
    std::lock_guard lock(mutex_);
    windows_[window_spec.config.label] = window.get();
  }
  changed();
  return std::unique_ptr<shell::NativeWindow>(std::move(window));
}

// Every dialog is logged as shown. With fail_dialogs_ it never opens: done gets a failed outcome
// at once, outside the lock.
void HeadlessBackend::show_message_dialog(const MessageDialog& dialog,
                                          std::function<void(DialogOutcome)> done) {
  {
    std::lock_guard lock(mutex_);
    shown_dialogs_.push_back(dialog);
    if (!fail_dialogs_) open_dialogs_.emplace_back(dialog, std::move(done));
  }
  if (fail_dialogs_) done(DialogOutcome{DialogOutcome::Kind::failed, {}});
  changed();
}

// The address is logged even when the launch is made to fail.
Result<void> HeadlessBackend::open_with_system_handler(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    launched_.push_back(url);
  }
  changed();
  if (fail_launcher_) return fail("no handler for this address");
  return {};
}

Result<std::filesystem::path> HeadlessBackend::local_app_data_folder() {
  if (data_folder_.empty()) return fail("no local data folder");
  return data_folder_;
}

// Returns false when the loop has ended before the post or drops the work unrun; on the loop
// thread fn runs directly, since waiting there would block the loop.
bool HeadlessBackend::simulate(std::function<void()> fn) {
  if (loop_->is_loop_thread()) {
    fn();
    return true;
  }
  // Only the posted request holds the promise: a request the ended loop
  // drops breaks it, and the wait below ends.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  if (!loop_->post([fn = std::move(fn), done = std::move(done)] {
        fn();
        done->set_value();
      })) {
    return false;
  }
  try {
    finished.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

// The condition runs with mutex_ released, so it may call accessors that take mutex_. Returns the
// condition's last value, false on timeout.
bool HeadlessBackend::wait_until(const std::function<bool()>& condition,
                                 std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    lock.unlock();
    const bool holds = condition();
    lock.lock();
    return holds;
  });
}

// Carries no data; it only wakes each wait_until to recheck its condition.
void HeadlessBackend::changed() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

HeadlessWindow* HeadlessBackend::window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

// Dialogs are answered oldest first; done runs outside the lock, so it may open another dialog.
// Returns false when none is open.
bool HeadlessBackend::answer_dialog(DialogOutcome outcome) {
  std::function<void(DialogOutcome)> done;
  {
    std::lock_guard lock(mutex_);
    if (open_dialogs_.empty()) return false;
    done = std::move(open_dialogs_.front().second);
    open_dialogs_.pop_front();
  }
  done(std::move(outcome));
  changed();
  return true;
}

// Returns copies of the open dialogs in the order they were shown.
std::vector<MessageDialog> HeadlessBackend::open_dialogs() const {
  std::lock_guard lock(mutex_);
  std::vector<MessageDialog> out;
  for (const auto& [dialog, done] : open_dialogs_) out.push_back(dialog);
  return out;
}

std::vector<MessageDialog> HeadlessBackend::shown_dialogs() const {
  std::lock_guard lock(mutex_);
  return shown_dialogs_;
}

std::vector<std::string> HeadlessBackend::launched_urls() const {
  std::lock_guard lock(mutex_);
  return launched_;
}

}  // namespace orvek::headless
