/*
 * Builds and runs the application around one shared AppState. AppBuilder::build fills it with the
 * backend, the event loop, the invoke key, the page scripts and the default handlers, then sets up
 * each component in order. WindowBuilder turns a window record into a WindowSpec plus backend
 * callbacks that hold the WindowState only weakly, so callbacks arriving after teardown do
 * nothing. The label-to-window map in AppState, guarded by windows_mutex, holds every open window;
 * removing the last entry quits the loop. run_app posts the setup hook, runs the loop, then
 * releases the native windows.
 */
#include "platform/shell/app.h"

#include <cstdio>
#include <utility>

#include "common/z85.h"
#include "platform/shell/app_state.h"
#include "platform/shell/page_bridge.h"
#include "platform/shell/panic.h"
#include "platform/shell/system.h"
#include "platform/shell/task_pool.h"

namespace orvek::shell {

namespace {

// Names no component may take: the core's, and the shell's own.
constexpr std::string_view kReservedComponentNames[] = {"core", "orvek-shell"};

// Sixteen random bytes become twenty Z85 characters. Without randomness there is no usable key, so
// the process ends.
std::string make_invoke_key() {
  auto bytes = system_random_bytes(16);
  if (!bytes) fatal_error("failed to read random bytes: " + bytes.error());
  return z85_encode(*bytes);
}

std::string resolve_window_url(const WindowConfig& config) {
  if (config.url.kind == WindowUrl::Kind::external && config.url.external) {
    return config.url.external->href;
  }
  return "http://orvek.localhost/" + config.url.app_path;
}

Result<void> label_is_free(AppState& state, const std::string& label) {
  std::lock_guard lock(state.windows_mutex);
  if (state.windows.count(label)) return fail("a window with label `" + label + "` already exists");
  return {};
}

// The lock is released before quitting the loop. Erasing an absent label while the map is already
// empty also quits.
void unregister_window(AppState& state, const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(state.windows_mutex);
    state.windows.erase(label);
    last = state.windows.empty();
  }
  if (last) state.loop->quit();
}

std::optional<NavigationRequest> parse_request(const RawNavigationRequest& raw) {
  auto url = parse_url(raw.url);
  if (!url) return std::nullopt;
  return NavigationRequest{std::move(*url), raw.user_gesture};
}

// An address that does not parse never reaches the program's handlers: a
// navigation to it goes ahead, a new window for it is denied.
std::function<bool(const RawNavigationRequest&)> navigation_event(
    WindowBuilder::NavigationHandler handler) {
  // With no handler set, every parsed navigation goes ahead.
  return [handler = std::move(handler)](const RawNavigationRequest& raw) {
    auto request = parse_request(raw);
    if (!request || !handler) return true;
    return handler(*request);
  };
}

std::function<NewWindowAnswer(const RawNavigationRequest&)> new_window_event(
    WindowBuilder::NewWindowHandler handler) {
  // With no handler set, a parsed request gets a new window.
  return [handler = std::move(handler)](const RawNavigationRequest& raw) {
    auto request = parse_request(raw);
    if (!request) return NewWindowAnswer::deny;
    return handler ? handler(*request) : NewWindowAnswer::allow;
  };
}

// A window whose state is already gone may close. All listeners share one event in registration
// order, so any single prevent_close keeps the window open.
std::function<bool()> close_requested_event(const App& app, std::weak_ptr<WindowState> weak) {
  return [weak = std::move(weak), app] {
    auto w = weak.lock();
    if (!w) return true;
    WindowEvent event{WindowEvent::Kind::close_requested};
    for (auto& listener : app.state().listeners) listener(app, Window(w), event);
    return !event.close_prevented;
  };
}

std::function<void()> destroyed_event(const App& app, std::weak_ptr<WindowState> weak,
                                      std::string label) {
  return [weak = std::move(weak), app, label = std::move(label)] {
    // This callable belongs to the native window, which goes below: work
    // from copies, and let the loop delete the native window afterwards.
    const App keep = app;
    const std::string name = label;
    // Moving native out of the state makes remaining handles see the window as gone; the page-load
    // and permission callbacks check w->native for this.
    std::shared_ptr<NativeWindow> native;
    if (auto w = weak.lock()) {
      WindowEvent event{WindowEvent::Kind::destroyed};
      for (auto& listener : keep.state().listeners) listener(keep, Window(w), event);
      native = std::move(w->native);
    }
    // Runs even when the state has already expired, so the label is freed and the last window
    // still quits the loop.
    unregister_window(keep.state(), name);
    if (native) ignore(keep.loop().post([native] {}));
  };
}

}  // namespace

// ---- App ------------------------------------------------------------------

const AppContext& App::context() const { return state_->context; }
const std::string& App::invoke_key() const { return state_->invoke_key; }
EventLoop& App::loop() const { return *state_->loop; }

// The map's comparator lets a string_view be looked up without building a string.
std::optional<Window> App::get_window(std::string_view label) const {
  std::lock_guard lock(state_->windows_mutex);
  auto it = state_->windows.find(label);
  if (it == state_->windows.end()) return std::nullopt;
  return Window(it->second);
}

void App::spawn(std::function<void()> task) const {
  TaskPool::process_pool().spawn(std::move(task));
}

// Set only when some component implementing Dialogs was registered; otherwise the process ends.
Dialogs& App::dialogs() const {
  if (!state_->dialogs) fatal_error("the dialog component is not registered");
  return *state_->dialogs;
}

// Returns the first component whose name matches, or null.
std::shared_ptr<Component> App::component(std::string_view name) const {
  std::lock_guard lock(state_->components_mutex);
  for (const auto& c : state_->components) {
    if (c->name() == name) return c;
  }
  return nullptr;
}

Result<void> App::open_with_system_handler(const std::string& url) const {
  return state_->backend->open_with_system_handler(url);
}

Result<void> App::hand_off(const NavigationRequest& request) const {
  if (!may_hand_off(request)) return fail("the request does not carry the user's gesture");
  return open_with_system_handler(request.url.href);
}

// Asks the backend every time and appends the configured identifier.
Result<std::filesystem::path> App::local_data_folder() const {
  auto base = state_->backend->local_app_data_folder();
  if (!base) return fail(base.error());
  return *base / state_->context.config.identifier;
}

// Copies the handles under the lock and hides outside it, so windows_mutex is not held during each
// hide; hide errors are ignored.
void App::clean_up_before_exit() const {
  std::vector<std::shared_ptr<WindowState>> windows;
  {
    std::lock_guard lock(state_->windows_mutex);
    for (auto& [label, window] : state_->windows) windows.push_back(window);
  }
  for (auto& w : windows) ignore(Window(w).hide());
}

// ---- WindowBuilder ----------------------------------------------------------

Result<WindowBuilder> WindowBuilder::from_config(const App& app, WindowConfig config) {
  // A parent must already be registered, so parents must be built before their children.
  if (config.parent && !app.get_window(*config.parent)) {
    return fail("window `" + *config.parent + "` not found");
  }
  return WindowBuilder(app, std::move(config));
}

WindowBuilder& WindowBuilder::visible(bool value) {
  visible_ = value;
  return *this;
}
WindowBuilder& WindowBuilder::background_color(Color color) {
  background_ = color;
  return *this;
}
WindowBuilder& WindowBuilder::on_page_load(PageLoadHandler handler) {
  page_load_ = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::startup_script(StartupScript script) {
  scripts_.push_back(std::move(script));
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationHandler handler) {
  navigation_ = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_new_window(NewWindowHandler handler) {
  new_window_ = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_permission_request(PermissionHandler handler) {
  permission_ = std::move(handler);
  return *this;
}

// Moves config_ out, so it must run only once per builder. A builder colour overrides the
// configured one. A configured data directory wins; otherwise the local data folder is used, and
// if that cannot be resolved the field keeps its default.
WindowSpec WindowBuilder::window_spec() {
  const AppState& state = app_.state();
  WindowSpec window;
  window.url = resolve_window_url(config_);
  window.visible = visible_;
  window.background = background_ ? background_ : config_.background_color;
  window.icon = state.context.default_window_icon;
  window.shell_scripts = state.shell_scripts;
  window.program_scripts = scripts_;
  if (config_.data_directory) {
    window.data_directory = *config_.data_directory;
  } else if (auto folder = app_.local_data_folder()) {
    window.data_directory = folder->string();
  }
  window.config = std::move(config_);
  return window;
}

NativeWindowEvents WindowBuilder::native_events(const std::shared_ptr<WindowState>& window) const {
  std::weak_ptr<WindowState> weak = window;
  NativeWindowEvents events;
  // Ignored once the window is gone or its native window released, when the address does not
  // parse, or when no handler is set.
  events.page_load = [weak, handler = page_load_](PageLoadEvent kind, const std::string& text) {
    auto w = weak.lock();
    auto url = parse_url(text);
    if (!w || !w->native || !url || !handler) return;
    handler(Window(w), *url, kind);
  };
  events.navigation = navigation_event(navigation_);
  events.new_window = new_window_event(new_window_);
  // With the window gone or no handler, the web view's default decision applies.
  events.permission = [weak, handler = permission_](PermissionKind kind) {
    auto w = weak.lock();
    if (!w || !w->native || !handler) return PermissionAnswer::use_default;
    return handler(Window(w), kind);
  };
  events.close_requested = close_requested_event(app_, weak);
  events.destroyed = destroyed_event(app_, weak, window->label);
  events.page_call = [weak, app = app_](PageCallRequest request) {
    if (auto w = weak.lock()) handle_page_call(app, w, std::move(request));
  };
  return events;
}

// The label is copied before window_spec moves config_. The window is registered only after the
// native window exists, so a failed creation leaves no entry in the map.
Result<Window> WindowBuilder::build() {
  AppState& state = app_.state();
  auto window = std::make_shared<WindowState>();
  window->label = config_.label;
  window->loop = state.loop;
  if (auto free = label_is_free(state, window->label); !free) return fail(free.error());

  NativeWindowEvents events = native_events(window);
  auto native = state.backend->create_window(window_spec(), std::move(events));
  if (!native) return fail(native.error());
  window->native = std::move(*native);
  {
    std::lock_guard lock(state.windows_mutex);
    state.windows.emplace(window->label, window);
  }
  return Window(window);
}

// ---- AppBuilder -------------------------------------------------------------

AppBuilder::AppBuilder() : invoke_key_(make_invoke_key()) {}

// Only exact matches with "core" or "orvek-shell" are rejected.
AppBuilder& AppBuilder::component(std::shared_ptr<Component> component) {
  for (auto reserved : kReservedComponentNames) {
    if (component->name() == reserved) {
      fatal_error("valid plugin: plugin name `" + std::string(reserved) + "` is reserved");
    }
  }
  components_.push_back(std::move(component));
  return *this;
}

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::window_event_listener(WindowEventListener listener) {
  listeners_.push_back(std::move(listener));
  return *this;
}

// The bridge script is added first, then each component's page scripts in registration order. The
// defaults report every command as unhandled and let setup succeed.
Result<App> AppBuilder::build(std::unique_ptr<Backend> backend, AppContext context) {
  auto state = std::make_shared<AppState>();
  state->backend = std::move(backend);
  auto loop = state->backend->create_event_loop();
  if (!loop) return fail(loop.error());
  state->loop = std::move(*loop);
  state->context = std::move(context);
  state->invoke_key = invoke_key_;
  // Top frame only: a call's origin is the top-level address, so a frame must
  // not hold the key that would let its calls pass as the page's.
  state->shell_scripts.push_back({compose_bridge_script(invoke_key_), true});
  state->components = components_;
  state->command_handler =
      command_handler_ ? command_handler_ : [](const App&, PageCall) { return false; };
  state->setup = setup_ ? setup_ : [](const App&) -> Result<void> { return {}; };
  state->listeners = listeners_;

  App app(state);
  for (const auto& component : components_) {
    const auto& settings = state->context.config.plugins;
    auto entry = settings.find(std::string(component->name()));
    // Each component receives its entry from config.plugins by name, or null. The first failing
    // setup stops the build, and later components are never set up.
    auto done = component->setup(app, entry == settings.end() ? nullptr : &entry->second);
    if (!done) return fail(done.error());
    for (auto& script : component->page_scripts()) state->shell_scripts.push_back(script);
    // If several components implement Dialogs, the last one registered is used.
    if (auto dialogs = std::dynamic_pointer_cast<Dialogs>(component)) state->dialogs = dialogs;
  }
  return app;
}

int run_app(const App& app) {
  AppState& state = app.state();
  // A setup failure ends the process with the hook's error text.
  ignore(state.loop->post([app] {
    auto done = app.state().setup(app);
    if (!done) {
      fatal_error("Failed to setup app: error encountered during setup hook: " + done.error());
    }
  }));
  // Blocks until the loop is quit, normally when the last window unregisters.
  state.backend->run_event_loop();
  // The native windows hold the program's handlers, which hold the app: let
  // them go with the loop. Handles still held elsewhere find the window gone.
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;
  {
    std::lock_guard lock(state.windows_mutex);
    // Swapping empties the shared map under the lock, so the native windows are reset without
    // holding it.
    windows.swap(state.windows);
  }
  for (auto& [label, window] : windows) window->native.reset();
  // The status is 0 on every return from here.
  return 0;
}

}  // namespace orvek::shell
