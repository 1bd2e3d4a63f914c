// Small calls into the operating system that each platform provides
// (src/platform/posix on Linux, src/platform/win32 on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/shell/rgba.h"

namespace orvek::shell {

// Bytes from the system's cryptographic random generator.
Result<std::vector<std::uint8_t>> system_random_bytes(std::size_t count);

// The user's local application-data folder (XDG data home on Linux,
// FOLDERID_LocalAppData on Windows), without the app's identifier.
Result<std::filesystem::path> local_app_data_folder();

// The full path of the running executable.
Result<std::filesystem::path> current_executable_path();

// The process's command-line arguments, program path first.
std::vector<std::string> current_process_arguments();

// Starts a downloaded installer with its parameters, without a shell.
Result<void> start_installer(const std::filesystem::path& file, const std::string& parameters);

// Where msiexec is, for installing MSI packages: on Windows from SYSTEMROOT
// (plain "msiexec.exe" when it is unset or not valid text); Linux has none.
std::optional<std::filesystem::path> msiexec_path();

// The executable's own application icon at the system icon size; nothing on
// any failure.
std::optional<Rgba> load_default_window_icon();

}  // namespace orvek::shell
