/*
 * Finds the program's shortcut files in the Desktop, Programs and its direct subfolders, and the
 * pinned-taskbar folder, all through a ShortcutStore. It rewrites the icon location of each
 * shortcut whose target is this executable. spawn_shortcut_icon_refresh starts each pass on a
 * detached thread, which builds its store through the factory. refresh_shortcut_icons opens the
 * store's pass and refreshes each candidate. It sends an update notice for each saved shortcut,
 * and one association notice at the end when any was saved.
 */
#include "app/branding/shortcut_refresh.h"

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/error_line.h"
#include "common/windows_path.h"
#include "platform/shell/panic.h"
#include "platform/shell/system.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

// Builds every possible path first, then keeps only those the store reports as existing files, so
// missing folders or shortcuts are never opened.
std::vector<fs::path> candidate_shortcuts(const ShortcutRefreshJob& job, ShortcutStore& store) {
  const fs::path name = path_from_text(job.shortcut_file_name);
  std::vector<fs::path> candidates;
  if (auto desktop = store.known_folder(KnownFolder::desktop)) {
    candidates.push_back(*desktop / name);
  }
  if (auto programs = store.known_folder(KnownFolder::programs)) {
    candidates.push_back(*programs / name);
    // One level down only: the folders installers make under Programs.
    for (const fs::path& folder : store.real_subfolders(*programs)) {
      candidates.push_back(folder / name);
    }
  }
  if (auto roaming = store.known_folder(KnownFolder::roaming_app_data)) {
    candidates.push_back(*roaming / "Microsoft" / "Internet Explorer" / "Quick Launch" /
                         "User Pinned" / "TaskBar" / name);
  }
  std::erase_if(candidates, [&](const fs::path& p) { return !store.exists_as_file(p); });
  return candidates;
}

// Example: index 2 always needs setting; index 0 with an empty location and no ICO given needs
// nothing, since the executable's icon already shows.
bool icon_needs_setting(const IconLocation& current, std::string_view wanted, bool ico_given) {
  if (current.index != 0) return true;
  const std::string location = wide_buffer_to_string(current.buffer);
  if (same_windows_path(location, wanted)) return false;
  // With the built-in icon wanted, an empty location already shows it.
  return ico_given || !location.empty();
}

// Brings one shortcut up to date; true when it was saved.
Result<bool> refresh_shortcut(const fs::path& shortcut, const ShortcutRefreshJob& job,
                              ShortcutStore& store) {
  auto link = store.open_link(shortcut);
  if (!link) return fail(link.error());
  ShellLink& shell_link = **link;

  auto target = shell_link.get_path();
  if (!target) return fail(target.error());
  if (!same_windows_path(wide_buffer_to_string(*target), path_to_text(job.executable_path))) {
    return false;  // another program's shortcut
  }

  // An unreadable icon location counts as empty, index 0.
  auto current = shell_link.get_icon_location();
  const IconLocation location = current ? std::move(*current) : IconLocation{};
  // Without an ICO the executable itself is the icon source, at index 0.
  const fs::path& wanted = job.ico_path ? *job.ico_path : job.executable_path;
  if (!icon_needs_setting(location, path_to_text(wanted), job.ico_path.has_value())) return false;

  if (auto set = shell_link.set_icon_location(wanted, 0); !set) return fail(set.error());
  if (auto saved = shell_link.save(shortcut); !saved) return fail(saved.error());
  return true;
}

void report_failure(const fs::path& shortcut, const std::string& error) {
  print_error_line("app icon: ", path_to_text(shortcut) + ": " + error);
}

}  // namespace

void refresh_shortcut_icons(const ShortcutRefreshJob& job, ShortcutStore& store) {
  // end_pass is called only when begin_pass returned true, so a pass is closed exactly when it was
  // opened.
  const bool end_pass = store.begin_pass();
  bool any_saved = false;
  for (const fs::path& shortcut : candidate_shortcuts(job, store)) {
    auto saved = refresh_shortcut(shortcut, job, store);
    if (!saved) {
      report_failure(shortcut, saved.error());
    } else if (*saved) {
      store.notify_updated(shortcut);
      any_saved = true;
    }
  }
  if (any_saved) store.notify_association_changed();
  if (end_pass) store.end_pass();
}

void spawn_shortcut_icon_refresh(std::string_view product_name,
                                 std::optional<std::filesystem::path> ico_path,
                                 ShortcutStoreFactory make_store) {
  auto executable = shell::current_executable_path();
  // With no executable path there is nothing to match shortcuts against, so no thread starts.
  if (!executable) return;
  ShortcutRefreshJob job{std::string(product_name) + ".lnk", std::move(*executable),
                         std::move(ico_path)};
  // A failure to start the thread is fatal rather than reported as a line.
  try {
    std::thread([job = std::move(job), make_store = std::move(make_store)] {
      // The store is built and destroyed on the new thread, which also owns the moved job.
      const std::unique_ptr<ShortcutStore> store = make_store();
      refresh_shortcut_icons(job, *store);
    }).detach();
  } catch (const std::system_error& e) {
    shell::fatal_error(std::string("failed to spawn thread: ") + e.what());
  }
}

void spawn_shortcut_icon_refresh(std::string_view product_name,
                                 std::optional<std::filesystem::path> ico_path) {
  spawn_shortcut_icon_refresh(product_name, std::move(ico_path), make_platform_shortcut_store);
}

}  // namespace orvek
