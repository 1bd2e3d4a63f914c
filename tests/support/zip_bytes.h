// Zip archives put together byte by byte, for shapes no zip tool writes:
// zip64 directories on small archives, doctored end records, entries that
// share bytes. Entries are stored, not compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvek::test {

// Little-endian numbers inside a byte string.
std::uint64_t read_le(const std::string& bytes, std::size_t at, int width);
void write_le(std::string& bytes, std::size_t at, int width, std::uint64_t value);

// A stored entry's local header and data. With `zip64` the header's sizes
// are 0xFFFFFFFF and the real ones follow in a zip64 extra field; `extra`
// (whole extra fields) comes after that.
std::string zip_local_entry(std::string_view name, std::string_view data, bool zip64 = false,
                            std::string_view extra = {});

// The entry's central-directory record, its local header at `offset`. With
// `zip64` the sizes and the offset are 0xFFFFFFFF and the real ones follow
// in a zip64 extra field; `extra` comes after that.
std::string zip_directory_record(std::string_view name, std::string_view data, std::uint64_t offset,
                                 bool zip64 = false, std::string_view extra = {});

// A Unicode path extra field (version 1) naming the entry `name` in place
// of `raw_name`, whose checksum it carries.
std::string zip_unicode_path_field(std::string_view raw_name, std::string_view name);

// Where a central directory lies and how many records it holds.
struct ZipDirectory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// The classic end record (fields cut to their 16 and 32 bits) and its
// comment.
std::string zip_end_record(const ZipDirectory& directory, std::string_view comment = {});
// The zip64 end record and the locator that points at it from `at`.
std::string zip64_end_record(const ZipDirectory& directory);
std::string zip64_locator(std::uint64_t at);

struct StoredZipEntry {
  std::string name;
  std::string data;
};

// A whole archive. With `zip64` every record uses its zip64 extra field, and
// a zip64 end record and locator come before a classic end record that
// holds only the "see zip64" markers.
std::string stored_zip(const std::vector<StoredZipEntry>& entries, bool zip64 = false,
                       std::string_view comment = {});

}  // namespace orvek::test
