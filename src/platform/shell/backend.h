// What a platform backend (GTK + WebKitGTK, or the headless one) provides.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/shell/dialog.h"
#include "platform/shell/event_loop.h"
#include "platform/shell/window.h"

namespace orvek::shell {

class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the event loop; the calling thread becomes the loop thread.
  virtual Result<std::shared_ptr<EventLoop>> create_event_loop() = 0;
  // Runs the loop until it is asked to quit.
  virtual void run_event_loop() = 0;

  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& window_spec,
                                                              NativeWindowEvents events) = 0;

  // Shows a native message dialog through the loop; `done` runs once on the
  // loop thread with how it ended (failed when it could not be shown).
  virtual void show_message_dialog(const MessageDialog& dialog,
                                   std::function<void(DialogOutcome)> done) = 0;

  // Hands a URL to the system's default handler for its scheme.
  virtual Result<void> open_with_system_handler(const std::string& url) = 0;

  // The user's local application-data folder, without the app's identifier.
  virtual Result<std::filesystem::path> local_app_data_folder() = 0;
};

}  // namespace orvek::shell
