// Handing an update over to its installer.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace orvek::win32 {

// Starts `file` through the shell ("open" verb, shown normally) with the
// UTF-8 `parameters`. On success the caller ends the process with status 0;
// the error carries the system's text for the last error.
Result<void> start_installer_win32(const std::filesystem::path& file, std::string_view parameters);

// "%SYSTEMROOT%\System32\msiexec.exe", or plain "msiexec.exe" when the
// variable is unset or not valid UTF-16.
std::filesystem::path msiexec_path();

}  // namespace orvek::win32
