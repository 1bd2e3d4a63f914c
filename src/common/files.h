// Whole-file reads and writes with OS error texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvek {

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);
// Reads a file that must hold valid UTF-8.
Result<std::string> read_file_utf8(const std::filesystem::path& path);

// Writes the whole file: the bytes go to a temporary file beside it, which is
// then renamed over the target, so a reader never sees a torn file.
Result<void> write_file_whole(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes);
Result<void> write_file_whole(const std::filesystem::path& path, std::string_view text);

Result<void> create_folders(const std::filesystem::path& path);
Result<void> remove_file(const std::filesystem::path& path);
bool is_regular_file(const std::filesystem::path& path);

}  // namespace orvek
