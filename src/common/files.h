// Whole-file reads and writes with OS error texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvek {

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);
// Reads a file that must hold valid UTF-8.
Result<std::string> read_file_utf8(const std::filesystem::path& path);

// Writes the whole file: the bytes go to a temporary file beside it
// (".<name>.<16 hex digits>.tmp"), which is synced and then renamed over the
// target, so neither a reader nor a crash ever sees a torn file. On failure
// the target is untouched and the temporary is gone; the text is the OS's.
Result<void> write_file_whole(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes);
Result<void> write_file_whole(const std::filesystem::path& path, std::string_view text);

// When `name` is the temporary of a whole-file write (left behind when the
// process died before its rename), the name of the file it was to replace.
std::optional<std::string_view> interrupted_write_target(std::string_view name);

Result<void> create_folders(const std::filesystem::path& path);
Result<void> remove_file(const std::filesystem::path& path);
bool is_regular_file(const std::filesystem::path& path);

}  // namespace orvek
