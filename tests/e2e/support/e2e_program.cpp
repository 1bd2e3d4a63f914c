/*
 * Drives the real program from a test thread while GTK runs its loop on the main thread. on_loop
 * is the bridge between them: it queues a closure as a GLib idle source and blocks until that
 * closure has run, and eval, the window queries and click are built on it. run_program starts the
 * backend, starts the scenario on a detached thread and then runs the desktop app, so the
 * scenario's process exit is what ends the program. Launcher requests are recorded in the static
 * driver rather than opened.
 */
#include "e2e_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "app/shell/desktop_app.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/shell/panic.h"
#include "shell_command.h"

// Last: X11's macros (None, Bool) clash with names in the headers above.
#include <gdk/gdkx.h>

namespace orvek::e2e {

Deployment site_deployment() { return production_deployment(); }

void Driver::on_loop(const std::function<void()>& fn) {
  std::promise<void> done;
  auto finished = done.get_future();
  struct Call {
    const std::function<void()>* fn;
    std::promise<void>* done;
  } call{&fn, &done};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        (*c->fn)();
        c->done->set_value();
        // Removing the source makes the closure run once.
        return G_SOURCE_REMOVE;
      },
      &call);
  // Blocking here keeps fn, done and call alive until the idle callback has finished with them.
  // Called on the GTK thread itself this would wait forever, since the idle callback could never
  // be dispatched.
  finished.wait();
}

GtkWindow* Driver::main_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = toplevels; l; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    // The main window is the first one made; pop-ups come later.
    if (child && WEBKIT_IS_WEB_VIEW(child) && !found) found = window;
  }
  g_list_free(toplevels);
  return found;
}

WebKitWebView* Driver::main_web_view() {
  GtkWindow* window = main_window();
  // main_window only returns a window whose child is a web view, so this cast holds.
  return window ? WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))) : nullptr;
}

Result<std::string> call_as_site(Driver& d, const std::string& method, const std::string& command,
                                 const std::string& argument, const std::string& value) {
  // Builds the body of an async function: value is spliced in as raw JavaScript, then either the
  // page object's method or the bridge command is awaited. For example, with command
  // set_app_title, argument title and value null, the bridge branch becomes
  // invoke('set_app_title', {title: value}). A rejection comes back as eval's error.
  return d.eval("const value = " + value + ";" +
                "if (window.__TOLVA_ORVEK_APP__) await __TOLVA_ORVEK_APP__." + method + "(value);" +
                "else await __ORVEK_BRIDGE__.invoke('" + command + "', {" + argument +
                ": value});"
                "return true;");
}

std::vector<WebKitWebView*> popups() {
  std::vector<WebKitWebView*> views;
  // main_window is read here, so popups must also run on the GTK thread.
  GtkWindow* main = Driver::main_window();
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    // Any other toplevel with a web-view child counts, whether or not it is visible.
    if (l->data != main && child && WEBKIT_IS_WEB_VIEW(child)) {
      views.push_back(WEBKIT_WEB_VIEW(child));
    }
  }
  g_list_free(toplevels);
  return views;
}

Result<std::string> Driver::eval(const std::string& body) {
  // The promise is filled either at once when there is no web view, or later by the async
  // callback. result.get() waits for either case, and because answer lives on this frame, the
  // callback's pointer stays valid until then.
  std::promise<Result<std::string>> answer;
  auto result = answer.get_future();
  on_loop([&] {
    WebKitWebView* view = main_web_view();
    if (!view) {
      answer.set_value(fail("no main web view"));
      return;
    }
    // A length of -1 means body is NUL-terminated. The null arguments pass no parameters, world,
    // source URI or cancellable.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* answer = static_cast<std::promise<Result<std::string>>*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), res, &error);
          if (!value) {
            answer->set_value(fail(error ? error->message : "script failed"));
            if (error) g_error_free(error);
            return;
          }
          // The value is turned into compact JSON, so a string result keeps its quotes: the text
          // 320 240 comes back as "320 240". A failed conversion reads as undefined.
          char* json = jsc_value_to_json(value, 0);
          answer->set_value(std::string(json ? json : "undefined"));
          g_free(json);
          g_object_unref(value);
        },
        &answer);
  });
  return result.get();
}

bool Driver::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition runs on the calling thread, so a condition that touches GTK must go through
  // on_loop itself, as wait_for_page does. The condition is always checked at least once, even
  // with a zero timeout, and is then rechecked every 50 ms.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool Driver::wait_for_page(const std::string& url_prefix, std::chrono::milliseconds timeout) {
  return wait_until(
      [&] {
        bool loaded = false;
        on_loop([&] {
          WebKitWebView* view = main_web_view();
          const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
          loaded = uri && std::string(uri).rfind(url_prefix, 0) == 0 &&
                   !webkit_web_view_is_loading(view);
        });
        return loaded;
      },
      timeout);
}

bool Driver::main_window_visible() {
  bool visible = false;
  on_loop([&] {
    GtkWindow* window = main_window();
    visible = window && gtk_widget_get_visible(GTK_WIDGET(window));
  });
  return visible;
}

std::string Driver::main_window_title() {
  std::string title;
  on_loop([&] {
    GtkWindow* window = main_window();
    const char* t = window ? gtk_window_get_title(window) : nullptr;
    title = t ? t : "";
  });
  return title;
}

Result<void> Driver::click(const std::string& id) {
  // The element is first scrolled to the middle of the viewport so that its centre is on screen.
  // An unknown id makes e null, so the script throws and the error comes back through centre.
  auto centre = eval("const e = document.getElementById('" + id +
                     "'); e.scrollIntoView({block: 'center'});"
                     "const r = e.getBoundingClientRect();"
                     "return Math.round(r.left + r.width / 2) + ' ' + "
                     "Math.round(r.top + r.height / 2);");
  if (!centre) return fail("cannot find " + id + ": " + centre.error());
  unsigned long window = 0;
  on_loop([&] {
    // The web view fills the window, so their coordinates are the same.
    if (GtkWindow* main = main_window()) {
      // The X window id of the main window's GDK window; xdotool takes the coordinates relative to
      // that window.
      window = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(main)));
    }
  });
  if (!window) return fail("no main window");
  // The JSON text of "x y" is quoted.
  const std::string position = centre->substr(1, centre->size() - 2);
  const std::string command =
      "xdotool mousemove --window " + std::to_string(window) + " " + position + " click 1";
  // Any nonzero exit status from the shell command counts as a failure.
  if (test::run_shell(command) != 0) return fail("xdotool failed: " + command);
  return {};
}

void Driver::stop_if_failed() {
  // Only failures already recorded in the current test count.
  if (!::testing::Test::HasFailure()) return;
  std::fputs("e2e scenario failed\n", stderr);
  shell::exit_process(1);
}

void Driver::request_close() {
  stop_if_failed();
  on_loop([] {
    if (GtkWindow* window = main_window()) gtk_window_close(window);
  });
}

std::vector<std::string> Driver::launched() {
  // record_launch and launched may run on different threads, so both take the lock, and launched
  // returns a copy.
  std::lock_guard lock(mutex_);
  return launched_;
}

void Driver::record_launch(const std::string& url) {
  std::lock_guard lock(mutex_);
  launched_.push_back(url);
}

std::vector<std::string> site_requests() {
  std::vector<std::string> lines;
  // Each line of the file named by ORVEK_E2E_REQUESTS is one entry. A file that cannot be opened
  // gives no lines.
  std::ifstream log(std::getenv("ORVEK_E2E_REQUESTS"));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

bool site_requested(const std::string& line) {
  const auto lines = site_requests();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void run_program(const Deployment& deployment, std::function<void(Driver&)> scenario) {
  // Static so that the launcher lambda, which captures nothing, can reach it, and so that it
  // outlives this call for the detached thread.
  static Driver driver;
  gtk::BackendOptions options;
  options.launcher = [](const std::string& url) -> Result<void> {
    driver.record_launch(url);
    return {};
  };
  static char arg0[] = "orvek-prep-desktop";
  static char* argv[] = {arg0, nullptr};
  // A one-argument argv with a fixed program name. It is static, so the array outlives this call.
  auto backend = gtk::make_backend(1, argv, std::move(options));
  // Nothing joins this thread. It ends the process itself, with status 1 through stop_if_failed or
  // with status 0 otherwise, and run_desktop_app below never returns normally.
  std::thread([scenario = std::move(scenario)] {
    scenario(driver);
    driver.stop_if_failed();
    shell::exit_process(0);
  }).detach();
  run_desktop_app(deployment, std::move(backend));
}

}  // namespace orvek::e2e
