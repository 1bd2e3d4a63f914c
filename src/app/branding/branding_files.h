// The branding files of the local data folder and the operations on the
// folder that the title and icon commands share.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "platform/shell/app.h"

namespace orvek {

inline constexpr std::string_view kAppIconPng = "app-icon.png";
inline constexpr std::string_view kAppIconChoice = "app-icon.choice";
inline constexpr std::string_view kAppTitleFile = "app-title.txt";
// Content-named ICO files: "app-icon-" + 16 hexadecimal digits + ".ico".
inline constexpr std::string_view kIconFilePrefix = "app-icon-";
inline constexpr std::string_view kIconFileSuffix = ".ico";

// <local application data>/<identifier>, resolved anew and created with its
// parents on every call. Fails with the resolver's text or an OS error text.
Result<std::filesystem::path> app_data_folder(const shell::App& app);
// The folder of the icon files: the local data folder.
Result<std::filesystem::path> app_icon_dir(const shell::App& app);

// "app-title.txt" in the local data folder; nothing when the folder cannot be
// resolved or created.
std::optional<std::filesystem::path> app_title_path(const shell::App& app);

// A file name that pruning may delete: "app-icon-" ... ".ico", exact case.
bool is_icon_file_candidate(std::string_view file_name);

// Deletes every candidate ICO file in `folder` except `keep`. Reports nothing:
// unlistable folders, unreadable entries and failed deletions are skipped.
void prune_icon_files(const std::filesystem::path& folder,
                      const std::optional<std::filesystem::path>& keep);

// Deletes the temporaries that whole-file writes of the branding files left
// behind when a process died before renaming them. Touches only names of
// exactly that form whose target is a branding file; reports nothing. The
// caller makes sure that no such write is in progress.
void clear_interrupted_writes(const std::filesystem::path& folder);

}  // namespace orvek
