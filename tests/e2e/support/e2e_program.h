// Runs the real program (GTK + WebKitGTK) in this process for one scenario.
// Use inside EXPECT_EXIT: the program ends the process itself. The scenario
// runs on a driver thread; when it returns with a failure the process ends
// with status 1, otherwise the scenario decides (close the window, or return
// and the driver ends the process with status 0).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/config/deployment.h"
#include "common/result.h"

namespace orvek::e2e {

// Production hosts (the test world maps them to its local site), a test
// updater key, production timings.
Deployment site_deployment();

class Driver {
 public:
  // Runs `fn` on the GTK thread and waits for it.
  void on_loop(const std::function<void()>& fn);
  // The main window, or null (GTK thread only).
  static GtkWindow* main_window();
  static WebKitWebView* main_web_view();

  // Runs a script in the main web view; its JSON result. Promises are
  // awaited (the script is the body of an async function: use `return`).
  Result<std::string> eval(const std::string& body);
  // Polls `condition` on the driver thread until it holds.
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Waits for the main web view to finish loading `url_prefix`.
  bool wait_for_page(const std::string& url_prefix,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // Clicks the centre of the element with id `id` of the main web view's top
  // document with the real pointer (an X button press and release), as a
  // user does: WebKit sees a trusted click with a user gesture. The click
  // lands on whatever window is on top there: close pop-ups over it first.
  Result<void> click(const std::string& id);

  bool main_window_visible();
  std::string main_window_title();
  // Asks the main window to close, as its close box does. A close ends the
  // program with status 0, so a scenario that has failed ends it with
  // status 1 here instead.
  void request_close();
  // Ends the process with status 1 when the scenario has failed so far; call
  // it before any step that ends the program.
  void stop_if_failed();

  std::vector<std::string> launched();
  void record_launch(const std::string& url);

 private:
  std::mutex mutex_;
  std::vector<std::string> launched_;
};

// Calls the program as the site does, in the main web view: the page
// object's `method` when the page has that object, else the bridge command
// `command` with {`argument`: value}. `value` is JavaScript. The result is
// "true" once the call has been answered.
Result<std::string> call_as_site(Driver& d, const std::string& method, const std::string& command,
                                 const std::string& argument, const std::string& value);

// The web views of the toplevel windows other than the main one, the
// pop-ups (GTK thread only).
std::vector<WebKitWebView*> popups();

// Lines "METHOD host path" the world's test site has logged so far.
std::vector<std::string> site_requests();
bool site_requested(const std::string& line);

// Starts the program with `deployment` and runs `scenario` beside it.
[[noreturn]] void run_program(const Deployment& deployment, std::function<void(Driver&)> scenario);

}  // namespace orvek::e2e
