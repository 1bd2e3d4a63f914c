// Runs the program's application on the headless backend, its event loop on
// a thread of its own, for tests that play the web view and the user.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/config/deployment.h"
#include "app/shell/shared_flag.h"
#include "platform/headless/headless_backend.h"
#include "platform/shell/app.h"
#include "temp_dir.h"

namespace orvek::test {

// The production values with short timings (but a reveal fallback that never
// comes within a test) and a private data folder.
Deployment test_deployment();

struct HeadlessAppOptions {
  Deployment deployment = test_deployment();
  // Replaces the program's setup hook when set.
  shell::SetupHook setup;
  std::vector<shell::WindowEventListener> listeners;
  shell::CommandHandler command_handler;
};

// The configured main window alone, hidden, without the setup hook's threads:
// no restore thread races a test that runs the restore itself, and no short
// test ends the process while the update thread is still starting its TLS
// library (which crashes in the exit handlers).
HeadlessAppOptions main_window_only(Deployment deployment = test_deployment());

// Runs `fn` on the loop thread with the backend's main window; false when
// there is none.
bool with_main_window(headless::HeadlessBackend& backend,
                      const std::function<void(headless::HeadlessWindow&)>& fn);

class HeadlessApp {
 public:
  explicit HeadlessApp(HeadlessAppOptions options = {});
  ~HeadlessApp();

  headless::HeadlessBackend& backend() { return *backend_; }
  const shell::App& app() { return *app_; }
  const std::filesystem::path& data_root() const { return data_.path(); }

  // Runs `fn` on the loop thread with the main window; false when it is gone.
  bool with_main_window(const std::function<void(headless::HeadlessWindow&)>& fn);
  // What the main window has been asked so far, in order, as far as it
  // starts with `prefix` ("show", "focus", "icon:32x32", ...); none when
  // it is gone. Requests posted before the call have run by then.
  std::vector<std::string> main_window_calls(std::string_view prefix = {});
  std::string main_window_title();
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the loop to end; its exit status.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  TempDir data_;
  headless::HeadlessBackend* backend_ = nullptr;
  std::optional<shell::App> app_;
  std::thread loop_thread_;
  std::atomic<bool> ended_{false};
  std::atomic<int> status_{-1};
};

// A window's handlers hold the application, so a window left open when a test
// ends would keep it alive: closes every window first, as the user would.
class ClosingApp : public HeadlessApp {
 public:
  using HeadlessApp::HeadlessApp;
  ~ClosingApp();
};

}  // namespace orvek::test
