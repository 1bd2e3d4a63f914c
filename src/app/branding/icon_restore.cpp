#include "app/branding/icon_restore.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "app/branding/branding_files.h"
#include "app/branding/icon_apply.h"
#include "common/error_line.h"
#include "common/files.h"
#include "common/unicode.h"

namespace orvek {

namespace {

// The stored choice again: "default" resets without forgetting, "logo"
// applies the saved picture without saving; any other word does nothing.
Result<void> apply_choice(const shell::App& app, const std::filesystem::path& folder,
                          std::string_view choice) {
  if (choice == "default") return reset_app_icon(app, /*forget=*/false);
  if (choice != "logo") return {};
  auto png = read_file_bytes(folder / kAppIconPng);
  if (!png) return fail(png.error());
  return apply_app_icon_png(app, *png, /*save=*/false);
}

}  // namespace

void restore_app_icon_at_start(shell::App app) {
  std::lock_guard lock(app_icon_lock());
  // No folder or no readable choice: nothing to restore, and no line.
  auto folder = app_icon_dir(app);
  if (!folder) return;
  auto choice = read_file_utf8(*folder / kAppIconChoice);
  if (!choice) return;
  if (auto outcome = apply_choice(app, *folder, trim_white_space(*choice)); !outcome) {
    print_error_line("app icon at start: ", outcome.error());
  }
}

void clear_interrupted_branding_writes(const shell::App& app) {
  std::lock_guard lock(app_icon_lock());
  if (auto folder = app_icon_dir(app)) clear_interrupted_writes(*folder);
}

}  // namespace orvek
