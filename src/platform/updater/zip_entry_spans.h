// A zip archive's central directory, read the way libzip reads it, and where
// each entry lies: libzip checks each entry's header but not whether entries
// share bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvek {

// An entry's local header, name, extra field and compressed data.
struct ZipEntrySpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;  // one past the last byte
};

// One central-directory record, zip64 fields applied.
struct ZipDirectoryEntry {
  // The raw name, or the one in a Unicode path field whose checksum matches
  // it (libzip lists that one).
  std::string name;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint32_t crc = 0;
  ZipEntrySpan span;  // begins at the local header
};

// The records in directory order. Like libzip, takes the end record whose
// comment runs exactly to the end of the archive, and the zip64 end record
// whenever a locator stands before it. Errors for an archive whose directory
// cannot be read, or could be read from more than one end record.
Result<std::vector<ZipDirectoryEntry>> read_zip_directory(std::span<const std::uint8_t> archive);

// Fails when two entries' spans overlap.
Result<void> check_zip_entries_apart(std::span<const ZipDirectoryEntry> entries);

}  // namespace orvek
