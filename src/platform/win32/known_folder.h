#pragma once

#include <windows.h>  // before any other Windows header

#include <shlobj.h>

#include <filesystem>
#include <optional>

namespace orvek::win32 {

// The known folder's path; nothing when the shell cannot give it or it is
// not valid UTF-16.
std::optional<std::filesystem::path> known_folder_path(REFKNOWNFOLDERID id);

}  // namespace orvek::win32
