// Windows with one web view each: the handle the program holds, the native
// side a backend implements, and the callbacks between them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/url.h"
#include "platform/shell/config.h"
#include "platform/shell/event_loop.h"
#include "platform/shell/rgba.h"

namespace orvek::shell {

enum class PageLoadEvent { started, finished };

enum class PermissionKind : std::uint8_t {
  microphone = 0,
  camera = 1,
  geolocation = 2,
  notifications = 3,
  clipboard_read = 4,
  midi_sysex = 6,
  other_sensors = 7,
  local_fonts = 9,
  window_management = 10,
  multiple_automatic_downloads = 12,
  file_read_write = 13,
  autoplay = 14,
  other = 15,
};

enum class PermissionAnswer : std::uint8_t { allow = 0, deny = 1, use_default = 2 };
enum class NewWindowAnswer { allow, deny };

struct StartupScript {
  std::string source;
  bool main_frame_only = true;
};

// One page call as the backend's bridge transport delivers it.
struct PageCallRequest {
  std::string command;
  // JSON text of the arguments, or raw bytes when `is_bytes`.
  std::string payload;
  bool is_bytes = false;
  // The arguments as the backend read them from the page, when it could
  // without JSON text; `payload` is unused then.
  std::optional<nlohmann::json> arguments;
  std::string origin;      // the calling page's origin or address, as text
  std::string invoke_key;  // as the page sent it
  // Settles the page's promise: ok = resolve, else reject; value is JSON text.
  std::function<void(bool ok, std::string json)> respond;
};

// A navigation or new-window request as the web view reports it, its
// address not yet parsed.
struct RawNavigationRequest {
  std::string url;  // the requested address, unparsed
  // The request carries the user's gesture (a click or key press, and what
  // the page does while handling it) and is not a redirect or refresh step;
  // false for what a page does on its own, and when the web view cannot tell.
  bool user_gesture = false;
};

// What a backend reports about a window, always on the loop thread.
struct NativeWindowEvents {
  std::function<void(PageLoadEvent, const std::string& url)> page_load;
  // True lets the navigation go on.
  std::function<bool(const RawNavigationRequest&)> navigation;
  std::function<NewWindowAnswer(const RawNavigationRequest&)> new_window;
  std::function<PermissionAnswer(PermissionKind)> permission;
  // True lets the close go on; the backend then destroys the window.
  std::function<bool()> close_requested;
  std::function<void()> destroyed;
  std::function<void(PageCallRequest)> page_call;
};

// Everything a backend needs to create a window and its web view.
struct WindowSpec {
  WindowConfig config;
  std::string url;  // resolved page address
  bool visible = true;
  std::optional<Color> background;
  std::optional<Rgba> icon;
  std::vector<StartupScript> shell_scripts;    // the shell's own, first
  std::vector<StartupScript> program_scripts;  // then the program's
  std::optional<std::string> data_directory;
};

// The backend's window; every call comes on the loop thread.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual void show() = 0;
  virtual void maximize() = 0;
  virtual void focus() = 0;
  virtual void hide() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_icon(const Rgba& icon) = 0;
  // Removes the window without a close request.
  virtual void destroy() = 0;
  virtual Result<std::string> url() = 0;
  // Records "allow" for the given permission kinds and origins in the web
  // view's permission store; fails when the web view has none.
  virtual Result<void> pregrant_permissions(const std::vector<std::string>& origins,
                                            const std::vector<PermissionKind>& kinds) = 0;
  // Runs a script in the page and hands back its result as JSON text.
  virtual void evaluate_script(const std::string& script,
                               std::function<void(Result<std::string>)> done) = 0;
};

struct WindowState;

// A cheap handle to a window. Called on the loop thread each request acts at
// once; from any other thread it is posted to the loop, in order, and fails
// once the loop has ended.
class Window {
 public:
  explicit Window(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

  const std::string& label() const;

  Result<void> show() const;
  Result<void> maximize() const;
  Result<void> focus() const;
  Result<void> hide() const;
  Result<void> set_title(std::string title) const;
  Result<void> set_icon(Rgba icon) const;
  Result<void> destroy() const;
  Result<void> pregrant_permissions(std::vector<std::string> origins,
                                    std::vector<PermissionKind> kinds) const;

  // The address of the web view's top-level document. On the loop thread it
  // is answered at once; elsewhere the loop is asked and the caller waits.
  Result<Url> read_url() const;
  // Off the loop thread only: runs a script and waits for its JSON result.
  Result<std::string> evaluate_script(std::string script) const;

  bool operator==(const Window& other) const { return state_ == other.state_; }

 private:
  Result<void> request(std::function<void(NativeWindow&)> action) const;
  template <class T>
  Result<T> ask(std::function<void(NativeWindow&, std::function<void(Result<T>)>)> question) const;

  std::shared_ptr<WindowState> state_;
};

struct WindowState {
  std::string label;
  std::shared_ptr<EventLoop> loop;
  std::unique_ptr<NativeWindow> native;  // loop thread only; null once destroyed
};

}  // namespace orvek::shell
