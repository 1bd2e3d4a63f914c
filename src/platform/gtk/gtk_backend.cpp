#include "platform/gtk/gtk_backend.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <utility>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_loop.h"
#include "platform/gtk/gtk_window.h"
#include "platform/shell/system.h"

namespace orvek::gtk {

namespace {

GtkMessageType message_type(shell::MessageKind kind) {
  switch (kind) {
    case shell::MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case shell::MessageKind::error:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_INFO;
  }
}

struct DialogAnswer {
  shell::MessageDialog dialog;
  std::function<void(shell::DialogOutcome)> done;
};

// Freed with the dialog's signal handler: a dialog destroyed unanswered
// drops `done` unrun.
void free_dialog_answer(gpointer data, GClosure*) { delete static_cast<DialogAnswer*>(data); }

void on_dialog_response(GtkDialog* widget, gint response, gpointer data) {
  auto* answer = static_cast<DialogAnswer*>(data);
  if (!answer->done) return;
  shell::DialogOutcome outcome;
  switch (response) {
    case GTK_RESPONSE_OK:
      outcome.kind = answer->dialog.ok_label ? shell::DialogOutcome::Kind::custom
                                             : shell::DialogOutcome::Kind::ok;
      outcome.label = answer->dialog.ok_label.value_or("");
      break;
    case GTK_RESPONSE_CANCEL:
      outcome.kind = answer->dialog.cancel_label ? shell::DialogOutcome::Kind::custom
                                                 : shell::DialogOutcome::Kind::cancel;
      outcome.label = answer->dialog.cancel_label.value_or("");
      break;
    default:  // Escape, the close box
      outcome.kind = shell::DialogOutcome::Kind::cancel;
  }
  auto done = std::exchange(answer->done, nullptr);
  gtk_widget_destroy(GTK_WIDGET(widget));  // `answer` goes with the handler
  done(std::move(outcome));
}

// A button showing `label` as it is (no mnemonic underscores).
void add_button(GtkWidget* dialog, const std::string& label, GtkResponseType response) {
  GtkWidget* button = gtk_button_new_with_label(label.c_str());
  gtk_widget_set_can_default(button, TRUE);
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
}

class GtkBackend final : public shell::Backend {
 public:
  explicit GtkBackend(BackendOptions options) : options_(std::move(options)) {}

  Result<std::shared_ptr<shell::EventLoop>> create_event_loop() override {
    loop_ = std::make_shared<GtkLoop>();
    return std::shared_ptr<shell::EventLoop>(loop_);
  }

  void run_event_loop() override { loop_->run(); }

  Result<std::unique_ptr<shell::NativeWindow>> create_window(
      const shell::WindowSpec& window_spec, shell::NativeWindowEvents events) override {
    auto window = GtkWebWindow::create(window_spec, std::move(events));
    if (!window) return fail(window.error());
    return std::unique_ptr<shell::NativeWindow>(std::move(*window));
  }

  void show_message_dialog(const shell::MessageDialog& dialog,
                           std::function<void(shell::DialogOutcome)> done) override {
    // No screen to show it on, or no dialog made: the question failed.
    GtkWidget* widget = nullptr;
    if (gdk_screen_get_default()) {
      widget = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(dialog.kind),
                                      GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    }
    if (!widget) {
      done({shell::DialogOutcome::Kind::failed, {}});
      return;
    }
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    if (dialog.cancel_label) add_button(widget, *dialog.cancel_label, GTK_RESPONSE_CANCEL);
    add_button(widget, dialog.ok_label.value_or("OK"), GTK_RESPONSE_OK);
    g_signal_connect_data(widget, "response", G_CALLBACK(on_dialog_response),
                          new DialogAnswer{dialog, std::move(done)}, free_dialog_answer,
                          GConnectFlags{});
    gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
    gtk_widget_show_all(widget);
  }

  Result<void> open_with_system_handler(const std::string& url) override {
    if (options_.launcher) return options_.launcher(url);
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
      GErrorPtr error(raw);
      return fail(error ? error->message : "no handler for this address");
    }
    return {};
  }

  Result<std::filesystem::path> local_app_data_folder() override {
    return shell::local_app_data_folder();
  }

 private:
  BackendOptions options_;
  std::shared_ptr<GtkLoop> loop_;
};

}  // namespace

std::unique_ptr<shell::Backend> make_backend(int argc, char** argv, BackendOptions options) {
  gtk_init(&argc, &argv);
  return std::make_unique<GtkBackend>(std::move(options));
}

}  // namespace orvek::gtk
