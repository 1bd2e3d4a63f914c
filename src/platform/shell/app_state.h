// The shell's own state behind the application handle.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/app.h"

namespace orvek::shell {

struct AppState {
  std::unique_ptr<Backend> backend;
  std::shared_ptr<EventLoop> loop;
  AppContext context;
  std::string invoke_key;
  std::vector<StartupScript> shell_scripts;  // bridge first, then the components'

  std::mutex components_mutex;  // the component store lock
  std::vector<std::shared_ptr<Component>> components;
  std::shared_ptr<Dialogs> dialogs;

  CommandHandler command_handler;
  SetupHook setup;
  std::vector<WindowEventListener> listeners;

  std::mutex windows_mutex;
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;
};

// Checks one page call and hands it on (the page bridge).
void handle_page_call(const App& app, const std::shared_ptr<WindowState>& window,
                      PageCallRequest request);

}  // namespace orvek::shell
