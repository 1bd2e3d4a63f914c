#include "app/branding/branding_files.h"

#include <string>
#include <system_error>
#include <type_traits>

#include "common/files.h"

namespace orvek {

namespace fs = std::filesystem;

namespace {

// The name as UTF-8 text. POSIX names are bytes already; a wide name that
// does not convert gives no text, which is no candidate.
std::string file_name_text(const fs::path& name) {
  if constexpr (std::is_same_v<fs::path::value_type, char>) {
    return name.native();
  } else {
    try {
      const auto text = name.u8string();
      return std::string(text.begin(), text.end());
    } catch (...) {
      return {};
    }
  }
}

bool is_branding_file_name(std::string_view name) {
  return name == kAppIconPng || name == kAppIconChoice || name == kAppTitleFile ||
         is_icon_file_candidate(name);
}

}  // namespace

Result<fs::path> app_data_folder(const shell::App& app) {
  auto folder = app.local_data_folder();
  if (!folder) return fail(folder.error());
  if (auto made = create_folders(*folder); !made) return fail(made.error());
  return *folder;
}

Result<fs::path> app_icon_dir(const shell::App& app) { return app_data_folder(app); }

std::optional<fs::path> app_title_path(const shell::App& app) {
  auto folder = app_data_folder(app);
  if (!folder) return std::nullopt;
  return *folder / kAppTitleFile;
}

bool is_icon_file_candidate(std::string_view file_name) {
  // Prefix and suffix cannot overlap, so both present means at least nine
  // bytes. Both are ASCII: raw bytes decide as the decoded text would.
  return file_name.starts_with(kIconFilePrefix) && file_name.ends_with(kIconFileSuffix);
}

void prune_icon_files(const fs::path& folder, const std::optional<fs::path>& keep) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) break;
    const fs::path path = entries->path();
    if (!is_icon_file_candidate(file_name_text(path.filename()))) continue;
    if (keep && path == *keep) continue;
    ignore(remove_file(path));
  }
}

void clear_interrupted_writes(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) break;
    const std::string name = file_name_text(entries->path().filename());
    const auto target = interrupted_write_target(name);
    if (!target || !is_branding_file_name(*target)) continue;
    // Our writes make plain files only.
    if (entries->symlink_status(ec).type() != fs::file_type::regular) continue;
    ignore(remove_file(entries->path()));
  }
}

}  // namespace orvek
