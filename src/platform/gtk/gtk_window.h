#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"
#include "platform/shell/page_bridge.h"
#include "platform/shell/permission_queue.h"
#include "platform/shell/top_document.h"
#include "platform/shell/window.h"

namespace orvek::gtk {

// A top-level GTK window holding one WebKit web view.
class GtkWebWindow final : public shell::NativeWindow {
 public:
  static Result<std::unique_ptr<GtkWebWindow>> create(const shell::WindowSpec& window_spec,
                                                      shell::NativeWindowEvents events);
  ~GtkWebWindow() override;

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

  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

 private:
  explicit GtkWebWindow(shell::NativeWindowEvents events);
  void build(const shell::WindowSpec& window_spec);
  // The steps of build().
  static GObjectPtr<WebKitWebContext> web_context(const std::optional<std::string>& data_directory);
  static GObjectPtr<WebKitUserContentManager> content_manager(const shell::WindowSpec& window_spec);
  static GObjectPtr<WebKitSettings> web_settings(const shell::WindowConfig& config);
  static GtkWindow* toplevel_window(const shell::WindowConfig& config);
  static void paint_background(GtkWindow* window, WebKitWebView* web_view, const shell::Color& c);
  void connect_signals();
  void track_load(WebKitLoadEvent event);
  void check_address_later();
  void ask_permission(WebKitPermissionRequest* request);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_uri_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_address_check(gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                    gpointer self);

  shell::NativeWindowEvents events_;
  GtkWindow* window_ = nullptr;        // owned by GTK until destroyed
  WebKitWebView* web_view_ = nullptr;  // child of window_
  GObjectPtr<WebKitUserContentManager> content_;
  // Stops the ping rule's compilation from loading the first page.
  GObjectPtr<GCancellable> pings_cancel_{g_cancellable_new()};
  bool destroyed_ = false;
  // The address of the document on screen in the top frame.
  shell::CommittedAddress committed_;
  guint address_check_ = 0;  // idle source reading the view's address
  // Requests the program left to the web view, put to the user in turn.
  shell::PermissionQueue permissions_;
};

}  // namespace orvek::gtk
