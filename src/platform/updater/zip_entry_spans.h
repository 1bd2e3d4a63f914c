// Where each entry of a zip archive lies, read from its central directory:
// libzip checks each entry's header but not whether entries share bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace orvek {

// An entry's local header, name, extra field and compressed data.
struct ZipEntrySpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;  // one past the last byte
};

// One span per central-directory record, in directory order (zip64 fields
// understood). Errors for an archive whose directory cannot be read.
Result<std::vector<ZipEntrySpan>> zip_entry_spans(std::span<const std::uint8_t> archive);

// Fails when two entries' spans overlap.
Result<void> check_zip_entries_apart(std::span<const std::uint8_t> archive);

}  // namespace orvek
