// Putting an update package on disk: a private temporary folder, the
// installer file, or the installer taken out of a zip archive. POSIX calls
// only; no Windows build compiles the updater.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/result.h"

namespace orvek {

// Creates "<parent>/<prefix><random>" readable only by the current user; the
// random part is 16 hex digits from the system's secure generator.
Result<std::filesystem::path> create_private_temp_dir(const std::filesystem::path& parent,
                                                      std::string_view prefix);

// Writes `bytes` to a new file (fails if it exists).
Result<void> write_new_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Extracts a zip archive held in memory into `folder`. Inconsistent
// archives, archives whose directory can be read more than one way, entries
// that share bytes, entries that would land outside the folder (absolute
// names, "..", drive letters) and symbolic links are refused, nothing
// overwrites an existing file, and extraction stops with an error once more
// than `max_extracted_bytes` have been unpacked. A failed extraction removes
// every file and folder it created.
Result<void> extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& folder,
                         std::uint64_t max_extracted_bytes);

// The first entry of `folder`, in listing order, whose extension is exactly
// "exe" or "msi".
Result<std::filesystem::path> find_installer_in(const std::filesystem::path& folder);

}  // namespace orvek
