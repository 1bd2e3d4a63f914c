// An in-memory backend: no display, no web engine. Windows record what is
// asked of them; tests play the user and the web view through `simulate`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/backend.h"

namespace orvek::headless {

using shell::DialogOutcome;
using shell::MessageDialog;

class HeadlessLoop final : public shell::EventLoop {
 public:
  bool is_loop_thread() const override;
  Result<void> post(std::function<void()> fn) override;
  void quit() override;

  void run();
  bool ended() const;

 private:
  friend class HeadlessBackend;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::atomic<std::thread::id> owner_;
  bool quit_ = false;
  bool ended_ = false;
};

// What a headless window has been asked, in order ("show", "maximize",
// "focus", "hide", "title:<t>", "icon:<w>x<h>", "destroy").
class HeadlessBackend;

class HeadlessWindow final : public shell::NativeWindow {
 public:
  HeadlessWindow(HeadlessBackend& backend, shell::WindowSpec window_spec,
                 shell::NativeWindowEvents events);
  ~HeadlessWindow() override;

  void show() override;
  void maximize() override;
  void focus() override;
  void hide() override;
  void set_title(const std::string& title) override;
  void set_icon(const shell::Rgba& icon) override;
  void destroy() override;
  Result<std::string> url() override;
  Result<void> pregrant_permissions(const std::vector<std::string>& origins,
                                    const std::vector<shell::PermissionKind>& kinds) override;
  void evaluate_script(const std::string& script,
                       std::function<void(Result<std::string>)> done) override;

  // Loop thread only: play the web view and the user.
  void load(const std::string& url, bool finish = true);  // navigation, then started/finished
  bool request_close();                                   // true when the window went away
  // The handlers' answers to a navigation and a new-window request, each
  // reported with whether it carries the user's gesture.
  bool navigate(const std::string& url, bool user_gesture = true);
  shell::NewWindowAnswer request_new_window(const std::string& url, bool user_gesture = true);
  shell::PermissionAnswer request_permission(shell::PermissionKind kind);
  void page_call(shell::PageCallRequest request);
  void set_url(std::string url);
  void fail_url_reads(bool fail);

  const shell::WindowSpec& window_spec() const { return spec_; }
  std::vector<std::string> calls() const;
  bool visible() const;
  std::string title() const;
  std::optional<shell::Rgba> icon() const;

 private:
  void record(std::string call);

  HeadlessBackend& backend_;
  shell::WindowSpec spec_;
  shell::NativeWindowEvents events_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::string url_;
  bool url_fails_ = false;
  bool visible_;
  bool destroyed_ = false;
  std::string title_;
  std::optional<shell::Rgba> icon_;
};

class HeadlessBackend final : public shell::Backend {
 public:
  explicit HeadlessBackend(std::filesystem::path data_folder = {});

  Result<std::shared_ptr<shell::EventLoop>> create_event_loop() override;
  void run_event_loop() override;
  Result<std::unique_ptr<shell::NativeWindow>> create_window(
      const shell::WindowSpec& window_spec, shell::NativeWindowEvents events) override;
  void show_message_dialog(const MessageDialog& dialog,
                           std::function<void(DialogOutcome)> done) override;
  Result<void> open_with_system_handler(const std::string& url) override;
  Result<std::filesystem::path> local_app_data_folder() override;

  // Any thread: runs `fn` on the loop thread and waits for it; false when the
  // loop has ended.
  bool simulate(std::function<void()> fn);
  // Any thread: waits until `condition` holds (checked on every change).
  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

  // Loop thread (or after the loop ended).
  HeadlessWindow* window(const std::string& label);
  // Answers the oldest open dialog; false when none is open.
  bool answer_dialog(DialogOutcome outcome);
  std::vector<MessageDialog> open_dialogs() const;
  std::vector<MessageDialog> shown_dialogs() const;
  std::vector<std::string> launched_urls() const;
  void fail_dialogs(bool fail) { fail_dialogs_ = fail; }
  void fail_launcher(bool fail) { fail_launcher_ = fail; }

  std::shared_ptr<HeadlessLoop> loop() const { return loop_; }

 private:
  friend class HeadlessWindow;
  void changed();

  std::filesystem::path data_folder_;
  std::shared_ptr<HeadlessLoop> loop_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, HeadlessWindow*> windows_;
  std::deque<std::pair<MessageDialog, std::function<void(DialogOutcome)>>> open_dialogs_;
  std::vector<MessageDialog> shown_dialogs_;
  std::vector<std::string> launched_;
  bool fail_dialogs_ = false;
  bool fail_launcher_ = false;
};

}  // namespace orvek::headless
