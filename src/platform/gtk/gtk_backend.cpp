/*
 * Implements the shell backend on GTK. make_backend initialises GTK and returns a GtkBackend,
 * which creates the GtkLoop, the windows and the parentless message dialogs. It opens addresses
 * with the desktop's default handler unless the options supply a launcher. create_event_loop must
 * be called before run_event_loop, which dereferences the stored loop.
 */
#include "platform/gtk/gtk_backend.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <utility>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_dialog.h"
#include "platform/gtk/gtk_loop.h"
#include "platform/gtk/gtk_window.h"
#include "platform/shell/system.h"

namespace orvek::gtk {

namespace {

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
    gtk::show_message_dialog(nullptr, dialog, std::move(done));
  }

  Result<void> open_with_system_handler(const std::string& url) override {
    // A supplied launcher replaces the system launch entirely.
    if (options_.launcher) return options_.launcher(url);
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
      GErrorPtr error(raw);
      // The call can fail without filling the GError, hence the fallback text.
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
  // gtk_init may strip GTK options from the local argc/argv copies only; the caller's values stay
  // as they were.
  gtk_init(&argc, &argv);
  return std::make_unique<GtkBackend>(std::move(options));
}

}  // namespace orvek::gtk
