// The window shell: the application builder, the application handle and the
// window builder the program uses.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/url.h"
#include "platform/shell/backend.h"
#include "platform/shell/context.h"
#include "platform/shell/dialog.h"
#include "platform/shell/hand_off.h"
#include "platform/shell/page_call.h"
#include "platform/shell/window.h"

namespace orvek::shell {

class App;

struct WindowEvent {
  enum class Kind { close_requested, destroyed } kind;
  // Cancels the close request being handled.
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

using CommandHandler = std::function<bool(const App&, PageCall)>;
using SetupHook = std::function<Result<void>(const App&)>;
using WindowEventListener = std::function<void(const App&, const Window&, WindowEvent&)>;

// A component of the shell: page commands "plugin:<name>|<command>", a page
// script for every web view, and set-up from its configuration entry.
class Component {
 public:
  virtual ~Component() = default;
  virtual std::string_view name() const = 0;
  virtual Result<void> setup(const App& app, const nlohmann::json* config) = 0;
  virtual std::vector<StartupScript> page_scripts() const { return {}; }
  // False when the component has no such command.
  virtual bool handle_command(const App& app, std::string_view command, PageCall& call) = 0;
};

// The dialog component's calls, in both forms.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Returns at once; `answer` runs later on a worker thread with whether the
  // user confirmed. A dialog that cannot be shown counts as not confirmed.
  virtual void show_message_dialog(MessageDialog dialog, std::function<void(bool)> answer) = 0;
  // Blocks a thread other than the loop thread until the answer comes; fails
  // when the loop has ended.
  virtual Result<bool> show_message_dialog_blocking(MessageDialog dialog) = 0;
};

struct AppState;

// The application handle; cheap to copy, usable from any thread.
class App {
 public:
  explicit App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  const AppContext& context() const;
  const std::string& invoke_key() const;
  EventLoop& loop() const;

  std::optional<Window> get_window(std::string_view label) const;
  std::optional<Window> main_webview_window() const { return get_window("main"); }

  // Schedules a task on the process-wide task pool.
  void spawn(std::function<void()> task) const;

  Dialogs& dialogs() const;
  std::shared_ptr<Component> component(std::string_view name) const;

  // Hands a URL text to the system's default handler for its scheme.
  Result<void> open_with_system_handler(const std::string& url) const;
  // Hands the request's address to the system's default handler when
  // `may_hand_off` allows it; fails without launching anything otherwise.
  Result<void> hand_off(const NavigationRequest& request) const;
  // <local application data>/<identifier>; resolved on every call.
  Result<std::filesystem::path> local_data_folder() const;
  // Posts a hide request for every open window, before the process hands
  // over to an installer; the windows stay open and nothing is released.
  void clean_up_before_exit() const;

  AppState& state() const { return *state_; }
  // For parts of the shell that the state itself holds (no ownership cycle).
  std::weak_ptr<AppState> weak_state() const { return state_; }

 private:
  std::shared_ptr<AppState> state_;
};

// Builds one window with its web view from a window record.
class WindowBuilder {
 public:
  using PageLoadHandler = std::function<void(const Window&, const Url&, PageLoadEvent)>;
  using NavigationHandler = std::function<bool(const NavigationRequest&)>;
  using NewWindowHandler = std::function<NewWindowAnswer(const NavigationRequest&)>;
  using PermissionHandler = std::function<PermissionAnswer(const Window&, PermissionKind)>;

  static Result<WindowBuilder> from_config(const App& app, WindowConfig config);

  WindowBuilder& visible(bool value);
  WindowBuilder& background_color(Color color);
  WindowBuilder& on_page_load(PageLoadHandler handler);
  WindowBuilder& startup_script(StartupScript script);
  WindowBuilder& on_navigation(NavigationHandler handler);
  WindowBuilder& on_new_window(NewWindowHandler handler);
  WindowBuilder& on_permission_request(PermissionHandler handler);

  // On the loop thread: creates the window and its web view and starts
  // loading the page.
  Result<Window> build();

 private:
  WindowBuilder(App app, WindowConfig config) : app_(std::move(app)), config_(std::move(config)) {}
  // What the backend needs to create the window; takes the window record.
  WindowSpec window_spec();
  // The backend's callbacks, bound to `window` and the program's handlers.
  NativeWindowEvents native_events(const std::shared_ptr<WindowState>& window) const;

  App app_;
  WindowConfig config_;
  bool visible_ = true;
  std::optional<Color> background_;
  std::vector<StartupScript> scripts_;
  PageLoadHandler page_load_;
  NavigationHandler navigation_;
  NewWindowHandler new_window_;
  PermissionHandler permission_;
};

class AppBuilder {
 public:
  // Makes the per-process invoke key and the page bridge's script.
  AppBuilder();

  // Ends the process with "valid plugin" for a reserved name.
  AppBuilder& component(std::shared_ptr<Component> component);
  AppBuilder& command_handler(CommandHandler handler);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& window_event_listener(WindowEventListener listener);

  const std::string& invoke_key() const { return invoke_key_; }

  // Creates the event loop on the calling thread and sets the components up.
  Result<App> build(std::unique_ptr<Backend> backend, AppContext context);

 private:
  std::string invoke_key_;
  std::vector<std::shared_ptr<Component>> components_;
  CommandHandler command_handler_;
  SetupHook setup_;
  std::vector<WindowEventListener> listeners_;
};

// Runs the event loop, starting with the setup hook, until the last window
// is gone. Returns the exit status (0).
int run_app(const App& app);

}  // namespace orvek::shell
