// Makes the program's own shortcuts (Desktop, Start menu programs and its
// direct subfolders, pinned taskbar) show the program's current icon.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/shortcut_store.h"

namespace orvek {

namespace shell {
class App;
}  // namespace shell

// What one refresh pass works on; the thread that runs the pass owns it.
struct ShortcutRefreshJob {
  std::string shortcut_file_name;                 // product name + ".lnk"
  std::filesystem::path executable_path;          // taken when the job is made
  std::optional<std::filesystem::path> ico_path;  // none: the built-in icon
};

// The configured product name, else the package name: the shortcut files
// are named after it. Defined in product_name.cpp, apart from the pass, so
// that the Windows build of the pass needs none of the application handle.
std::string app_product_name(const shell::App& app);

// Starts a refresh pass on a detached thread with the platform's store. When
// the executable's path cannot be had, nothing happens.
void spawn_shortcut_icon_refresh(std::string_view product_name,
                                 std::optional<std::filesystem::path> ico_path);

// The same with the store that `make_store` builds on the new thread.
using ShortcutStoreFactory = std::function<std::unique_ptr<ShortcutStore>()>;
void spawn_shortcut_icon_refresh(std::string_view product_name,
                                 std::optional<std::filesystem::path> ico_path,
                                 ShortcutStoreFactory make_store);

// One pass over the program's shortcuts. Each shortcut that fails gets one
// line "app icon: <path>: <error>" on standard error; the pass goes on.
void refresh_shortcut_icons(const ShortcutRefreshJob& job, ShortcutStore& store);

}  // namespace orvek
