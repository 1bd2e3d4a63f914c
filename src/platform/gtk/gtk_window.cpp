#include "platform/gtk/gtk_window.h"

#include <optional>

#include "common/error_line.h"
#include "platform/gtk/gtk_dialog.h"
#include "platform/gtk/ping_blocker.h"
#include "platform/shell/css_color.h"
#include "platform/shell/permission_question.h"

namespace orvek::gtk {

namespace {

// What the page asks for: the program's handler is asked about its kind and
// the user about its words.
shell::PermissionWish permission_wish(WebKitPermissionRequest* request) {
  using shell::PermissionWish;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionWish::screen;
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return PermissionWish::microphone_and_camera;
    if (audio) return PermissionWish::microphone;
    if (video) return PermissionWish::camera;
    return PermissionWish::unknown;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionWish::location;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionWish::notifications;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionWish::clipboard;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionWish::device_list;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionWish::pointer_lock;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return PermissionWish::protected_media;
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return PermissionWish::cookies_elsewhere;
  }
  return PermissionWish::unknown;
}

// Answers `request`, which it holds until then.
shell::PermissionReply reply_to(WebKitPermissionRequest* request) {
  std::shared_ptr<WebKitPermissionRequest> held = retain(request);
  return {[held] { webkit_permission_request_allow(held.get()); },
          [held] { webkit_permission_request_deny(held.get()); }};
}

bool is_web_address(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);  // lower case
  return g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0;
}

// A request to put to the program now.
struct NavigationQuestion {
  const char* uri = nullptr;
  bool user_gesture = false;
};

// The request carries the user's gesture: it comes while a click or key
// press of the user's is handled, from the link itself, a script, a form the
// user submits, or another document the click reaches (a frame's blur
// handler, a frame the handler posts a message to). A redirect step keeps
// the gesture of the navigation it redirects, so it is left out. WebKit does
// not mark refresh steps: a refresh carries a gesture only when the page set
// it up while handling the user's click, like any other script there.
bool carries_user_gesture(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) &&
         !webkit_navigation_action_is_redirect(action);
}

// The user activated a link: a click on it, or the Enter key on it. Only
// the user's own activation carries the mouse button; a script's click() or
// dispatched click event carries none, and a frame that a click handler
// inserts is no link.
bool is_link_activation(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) ==
             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_get_mouse_button(action) != 0 && carries_user_gesture(action);
}

// Requests to potentially trustworthy addresses (https) carry Sec-Fetch-Dest,
// "document" for the top frame's. A redirect step of the top frame's pending
// load also shows as the view's address before it is put to us, which covers
// plain http targets too.
bool is_top_frame_step(WebKitWebView* view, WebKitNavigationAction* action,
                       WebKitURIRequest* request, const char* uri) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* destination =
      headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  if (g_strcmp0(destination, "document") == 0) return true;
  return webkit_navigation_action_is_redirect(action) &&
         g_strcmp0(webkit_web_view_get_uri(view), uri) == 0;
}

// WebKitGTK asks about the navigations of every frame and does not say, when
// one starts, whether it is the main frame's (the frame name is only the
// target's name: null for unnamed frames and for the main frame alike).
std::optional<NavigationQuestion> action_question(WebKitWebView* view,
                                                  WebKitNavigationAction* action) {
  auto* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return std::nullopt;
  const NavigationQuestion question{uri, carries_user_gesture(action)};
  // Other schemes (mailto:, tel:, about:, data:, ...) get no response and
  // are judged now, in any frame.
  if (!is_web_address(uri)) return question;
  // A link the user activated is judged with its address before any request
  // goes out; in a frame too.
  if (is_link_activation(action)) return question;
  if (is_top_frame_step(view, action, request, uri)) return question;
  // Anything else is judged when its response comes, where the top frame's
  // is marked: frames load as frames.
  return std::nullopt;
}

// A response is marked as the main frame's or not. It does not tell who
// started the navigation; web addresses leave without the user's gesture all
// the same.
std::optional<NavigationQuestion> response_question(WebKitResponsePolicyDecision* response) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return std::nullopt;
  auto* request = webkit_response_policy_decision_get_request(response);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return std::nullopt;
  return NavigationQuestion{uri, false};
}

// Fields of one bridge message: the call, and the document that sent it.
struct BridgeMessage {
  shell::PageCallRequest request;
  std::string document;
};

GObjectPtr<JSCValue> member(JSCValue* object, const char* name) {
  return GObjectPtr<JSCValue>(jsc_value_object_get_property(object, name));
}

// The text of a string value; empty for anything else.
std::string text(const GObjectPtr<JSCValue>& value) {
  if (!value || !jsc_value_is_string(value.get())) return {};
  GCharPtr s(jsc_value_to_string(value.get()));
  return s ? s.get() : "";
}

// The bridge's "fields" arguments: an object whose values are text or null,
// read straight from the message without a JSON text in between.
std::optional<nlohmann::json> read_text_fields(JSCValue* object) {
  if (!object || !jsc_value_is_object(object)) return std::nullopt;
  nlohmann::json fields = nlohmann::json::object();
  std::unique_ptr<char*, decltype(&g_strfreev)> names(jsc_value_object_enumerate_properties(object),
                                                      &g_strfreev);
  for (char** name = names.get(); name && *name; ++name) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, *name));
    if (!value) return std::nullopt;
    if (jsc_value_is_null(value.get())) {
      fields[*name] = nullptr;
      continue;
    }
    if (!jsc_value_is_string(value.get())) return std::nullopt;
    // As bytes: the text may hold NUL characters.
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(
        jsc_value_to_string_as_bytes(value.get()), &g_bytes_unref);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    fields[*name] = std::string(data ? data : "", size);
  }
  return fields;
}

Result<BridgeMessage> read_bridge_message(JSCValue* value) {
  if (!jsc_value_is_object(value)) return fail("the bridge message is not an object");
  BridgeMessage message;
  auto& request = message.request;
  request.command = text(member(value, "cmd"));
  request.invoke_key = text(member(value, "key"));
  const std::string kind = text(member(value, "kind"));
  request.is_bytes = kind == "bytes";
  message.document = text(member(value, "document"));
  // Fields of text come as they are, other JSON arguments as their text, raw
  // bytes as base64 text.
  GObjectPtr<JSCValue> payload = member(value, "payload");
  if (kind == "fields") {
    request.arguments = read_text_fields(payload.get());
    if (!request.arguments) return fail("the payload must be fields of text");
    return message;
  }
  if (!payload || !jsc_value_is_string(payload.get())) return fail("the payload must be text");
  request.payload = text(payload);
  if (request.is_bytes) {
    gsize size = 0;
    GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(request.payload.c_str(), &size)));
    request.payload.assign(bytes ? bytes.get() : "", bytes ? size : 0);
  }
  return message;
}

// Runs `fn` on the main context from any thread; dropped unrun with the loop.
void run_on_main(std::function<void()> fn) {
  auto* box = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The reply and its script context belong to the main thread, while the
// answer may come from any thread and a dropped call's responder may die
// anywhere: this holder lets go of both on the main thread only. A reply let
// go unanswered gets WebKit's own undefined answer, which the page bridge
// takes for no answer at all.
class NativeReply {
 public:
  NativeReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  NativeReply(const NativeReply&) = delete;
  NativeReply& operator=(const NativeReply&) = delete;
  ~NativeReply() {
    run_on_main([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  // Main thread only.
  void answer(bool ok, const std::string& json) {
    const std::string answer =
        std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"value\":" + json + "}";
    GObjectPtr<JSCValue> result(jsc_value_new_from_json(context_, answer.c_str()));
    if (result) {
      webkit_script_message_reply_return_value(reply_, result.get());
    } else {
      webkit_script_message_reply_return_error_message(reply_, "unreadable answer");
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

std::function<void(bool, std::string)> make_responder(WebKitScriptMessageReply* reply,
                                                      JSCContext* context) {
  auto native = std::make_shared<NativeReply>(reply, context);
  return [native](bool ok, std::string json) {
    run_on_main([native, ok, json = std::move(json)] { native->answer(ok, json); });
  };
}

}  // namespace

GtkWebWindow::GtkWebWindow(shell::NativeWindowEvents events)
    : events_(std::move(events)),
      permissions_([this](const shell::MessageDialog& question,
                          std::function<void(shell::DialogOutcome)> done) {
        show_message_dialog(window_, question, std::move(done));
      }) {}

Result<std::unique_ptr<GtkWebWindow>> GtkWebWindow::create(const shell::WindowSpec& window_spec,
                                                           shell::NativeWindowEvents events) {
  std::unique_ptr<GtkWebWindow> window(new GtkWebWindow(std::move(events)));
  window->build(window_spec);
  return window;
}

GtkWebWindow::~GtkWebWindow() {
  g_cancellable_cancel(pings_cancel_.get());
  if (address_check_) g_source_remove(address_check_);
  permissions_.window_gone();
  // Once destroyed, GTK has released the widgets: touch them only before.
  if (window_ && !destroyed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (web_view_) g_signal_handlers_disconnect_by_data(web_view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
}

// Where the web view keeps cookies and storage: the given folder, or memory.
GObjectPtr<WebKitWebContext> GtkWebWindow::web_context(
    const std::optional<std::string>& data_directory) {
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (data_directory) {
    data.reset(webkit_website_data_manager_new("base-data-directory", data_directory->c_str(),
                                               "base-cache-directory", data_directory->c_str(),
                                               nullptr));
  } else {
    data.reset(webkit_website_data_manager_new_ephemeral());
  }
  return GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(data.get()));
}

// The start-up scripts, the shell's first, and the page bridge's channel.
GObjectPtr<WebKitUserContentManager> GtkWebWindow::content_manager(
    const shell::WindowSpec& window_spec) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto add_script = [&](const shell::StartupScript& script) {
    WebKitUserScript* user_script =
        webkit_user_script_new(script.source.c_str(),
                               script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), user_script);
    webkit_user_script_unref(user_script);
  };
  for (const auto& script : window_spec.shell_scripts) add_script(script);
  for (const auto& script : window_spec.program_scripts) add_script(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content.get(), shell::kBridgeChannel, nullptr);
  return content;
}

GObjectPtr<WebKitSettings> GtkWebWindow::web_settings(const shell::WindowConfig& config) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), config.devtools.value_or(false));
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  webkit_settings_set_enable_javascript(settings.get(), !config.javascript_disabled);
  if (config.user_agent) webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());

  return settings;
}

// A top-level window with the configured title, size, limits and manners;
// GTK owns it until it is destroyed.
GtkWindow* GtkWebWindow::toplevel_window(const shell::WindowConfig& config) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  if (config.always_on_top) gtk_window_set_keep_above(window, TRUE);
  if (config.skip_taskbar) gtk_window_set_skip_taskbar_hint(window, TRUE);
  return window;
}

// The colour shown where no page has painted: in the web view, and in the
// window around it while the view is not drawn.
void GtkWebWindow::paint_background(GtkWindow* window, WebKitWebView* web_view,
                                    const shell::Color& c) {
  GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
  webkit_web_view_set_background_color(web_view, &rgba);
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  const std::string rule = "window { background-color: " + shell::css_rgba(c) + "; }";
  GError* raw = nullptr;
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, &raw);
  GErrorPtr error(raw);
  if (error) print_error_line("window background: ", error->message);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void GtkWebWindow::build(const shell::WindowSpec& window_spec) {
  const auto& config = window_spec.config;
  GObjectPtr<WebKitWebContext> context = web_context(window_spec.data_directory);
  content_ = content_manager(window_spec);
  GObjectPtr<WebKitSettings> settings = web_settings(config);
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                           "user-content-manager", content_.get(), "settings",
                                           settings.get(), nullptr));
  window_ = toplevel_window(config);
  if (window_spec.background) paint_background(window_, web_view_, *window_spec.background);
  if (window_spec.icon) set_icon(*window_spec.icon);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  gtk_widget_show(GTK_WIDGET(web_view_));
  connect_signals();
  if (config.maximized) gtk_window_maximize(window_);
  if (window_spec.visible) gtk_widget_show(GTK_WIDGET(window_));
  committed_.load_requested();
  // The first page loads once none of its links can send a ping.
  block_pings(content_.get(), window_spec.data_directory, pings_cancel_.get(),
              [this, url = window_spec.url] {
                if (!destroyed_) webkit_web_view_load_uri(web_view_, url.c_str());
              });
}

void GtkWebWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(web_view_, "permission-request", G_CALLBACK(on_permission), this);
  const std::string message_signal =
      std::string("script-message-with-reply-received::") + shell::kBridgeChannel;
  g_signal_connect(content_.get(), message_signal.c_str(), G_CALLBACK(on_script_message), this);
}

void GtkWebWindow::show() { gtk_widget_show(GTK_WIDGET(window_)); }
void GtkWebWindow::maximize() { gtk_window_maximize(window_); }
void GtkWebWindow::focus() { gtk_window_present(window_); }
void GtkWebWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }
void GtkWebWindow::set_title(const std::string& title) {
  gtk_window_set_title(window_, title.c_str());
}

void GtkWebWindow::set_icon(const shell::Rgba& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) {
    return;
  }
  auto* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window_, pixbuf.get());
}

void GtkWebWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Result<std::string> GtkWebWindow::url() {
  if (destroyed_) return fail("window not found");
  if (!committed_.address()) return fail("the web view shows no document yet");
  return *committed_.address();
}

Result<void> GtkWebWindow::pregrant_permissions(const std::vector<std::string>&,
                                                const std::vector<shell::PermissionKind>&) {
  return fail("WebKitGTK keeps no per-origin permission store");
}

void GtkWebWindow::evaluate_script(const std::string& script,
                                   std::function<void(Result<std::string>)> done) {
  using Done = std::function<void(Result<std::string>)>;
  auto* box = new Done(std::move(done));
  webkit_web_view_evaluate_javascript(
      web_view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* raw = nullptr;
        GObjectPtr<JSCValue> value(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
        GErrorPtr error(raw);
        if (!value) {
          (*done)(fail(error ? error->message : "script failed"));
          return;
        }
        GCharPtr json(jsc_value_to_json(value.get(), 0));
        (*done)(std::string(json ? json.get() : "null"));
      },
      box);
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  const bool go_ahead = !w->events_.close_requested || w->events_.close_requested();
  if (go_ahead) w->destroy();
  return TRUE;
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  if (w->destroyed_) return;
  w->destroyed_ = true;
  w->permissions_.window_gone();
  if (w->events_.destroyed) w->events_.destroyed();
}

void GtkWebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  w->track_load(event);
  if (!w->events_.page_load) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return;
  if (event == WEBKIT_LOAD_STARTED) w->events_.page_load(shell::PageLoadEvent::started, uri);
  if (event == WEBKIT_LOAD_FINISHED) w->events_.page_load(shell::PageLoadEvent::finished, uri);
}

void GtkWebWindow::track_load(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      committed_.load_started();
      break;
    case WEBKIT_LOAD_COMMITTED: {
      const char* uri = webkit_web_view_get_uri(web_view_);
      committed_.load_committed(uri ? uri : "about:blank");
      break;
    }
    case WEBKIT_LOAD_FINISHED:  // also after a failed load
      committed_.load_ended();
      check_address_later();
      break;
    default:
      break;
  }
}

void GtkWebWindow::on_uri_changed(GObject*, GParamSpec*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->check_address_later();
}

// The view's address changes before a new load says it started (for loads
// it was asked for) or after (for the page's own): it is read once the load
// events of the same moment have been seen.
void GtkWebWindow::check_address_later() {
  if (!address_check_) address_check_ = g_idle_add(on_address_check, this);
}

gboolean GtkWebWindow::on_address_check(gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  w->address_check_ = 0;
  const char* uri = w->destroyed_ ? nullptr : webkit_web_view_get_uri(w->web_view_);
  if (uri) w->committed_.address_seen(uri);
  return G_SOURCE_REMOVE;
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  if (!w->events_.navigation) return FALSE;
  std::optional<NavigationQuestion> question;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    question = action_question(view, webkit_navigation_policy_decision_get_navigation_action(
                                         WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    question = response_question(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  if (!question || w->events_.navigation({question->uri, question->user_gesture})) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* GtkWebWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                   gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  auto* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // window.open() and window.open("") come with no address: HTML opens
  // about:blank for them.
  const std::string address = uri && *uri ? uri : "about:blank";
  const bool allow =
      w->events_.new_window && w->events_.new_window({address, carries_user_gesture(action)}) ==
                                   shell::NewWindowAnswer::allow;
  if (!allow) return nullptr;
  // `create` must return a related web view (an unrelated one aborts WebKit),
  // and WebKitGTK gives a related view the opener's user content manager:
  // the page-side bridge with its key and our start-up script run in the
  // pop-up too. So the pop-up is held to the same addresses as the main
  // window: outside pages go to the launcher, as they do there. It gets no
  // other handler: new windows and permissions take WebKit's defaults.
  auto* popup = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr));
  auto* popup_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(popup_window, 800, 600);
  gtk_container_add(GTK_CONTAINER(popup_window), GTK_WIDGET(popup));
  g_signal_connect(popup, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect_swapped(popup, "ready-to-show", G_CALLBACK(gtk_widget_show_all), popup_window);
  g_signal_connect_swapped(popup, "close", G_CALLBACK(gtk_widget_destroy), popup_window);
  // Pop-ups go with the main web view, before the handler's `self` does.
  g_signal_connect_object(view, "destroy", G_CALLBACK(gtk_widget_destroy), popup_window,
                          G_CONNECT_SWAPPED);
  return GTK_WIDGET(popup);
}

gboolean GtkWebWindow::on_permission(WebKitWebView*, WebKitPermissionRequest* request,
                                     gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  if (!w->events_.permission) return FALSE;
  w->ask_permission(request);
  return TRUE;
}

// The program answers first. WebKitGTK's own default refuses without a word,
// so what the program leaves to the web view is put to the user, as browsers
// on this engine do.
void GtkWebWindow::ask_permission(WebKitPermissionRequest* request) {
  const shell::PermissionWish wish = permission_wish(request);
  shell::PermissionReply reply = reply_to(request);
  switch (events_.permission(shell::permission_kind(wish))) {
    case shell::PermissionAnswer::allow:
      reply.allow();
      return;
    case shell::PermissionAnswer::deny:
      reply.deny();
      return;
    default:
      permissions_.ask(
          shell::permission_question(committed_.address().value_or(""), shell::wish_text(wish)),
          std::move(reply));
  }
}

gboolean GtkWebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  if (!w->events_.page_call) return FALSE;
  auto message = read_bridge_message(value);
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, message.error().c_str());
    return TRUE;
  }
  message->request.respond = make_responder(reply, jsc_value_get_context(value));
  // A pop-up is a related view and WebKit gives it this view's content
  // manager, so its documents post to this same channel, bridge and key
  // included: which document sent the call, and whether it is the one on
  // screen in this view's top frame, is for the shell to judge.
  shell::credit_page_call(
      std::move(message->request), std::move(message->document),
      [w](std::string_view script, std::function<void(Result<std::string>)> done) {
        w->evaluate_script(std::string(script), std::move(done));
      },
      w->events_.page_call);
  return TRUE;
}

}  // namespace orvek::gtk
