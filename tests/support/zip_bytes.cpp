/*
 * Builds ZIP archives byte by byte, with stored (uncompressed) entries and optional zip64 fields,
 * for tests of the archive reader. stored_zip lays out the local entries, then the central
 * directory, then the end records. The other builders can also be combined by hand, and read_le
 * and write_le let a test patch single fields afterwards.
 */
#include "zip_bytes.h"

#include "png_chunks.h"

namespace orvek::test {

namespace {

// All-ones values in 32- and 16-bit fields tell a reader to take the real value from the zip64
// records.
constexpr std::uint64_t kMarker32 = 0xFFFFFFFF;
constexpr std::uint64_t kMarker16 = 0xFFFF;
// The header id of the zip64 extra field that carries the full sizes and offset.
constexpr std::uint16_t kZip64Extra = 0x0001;

// Little-endian, low byte first: 0x1234 at width 2 gives 34 12.
void put_le(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint32_t crc_of(std::string_view data) {
  return crc32(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

// Version needed, flags, method, time, date, CRC and both sizes: the part
// the local header and the directory record share.
void put_entry_fields(std::string& out, std::string_view data, bool zip64) {
  // Version needed is 45 with zip64 fields and 20 without.
  put_le(out, zip64 ? 45 : 20, 2);
  put_le(out, 0, 2);     // flags
  put_le(out, 0, 2);     // stored
  put_le(out, 0, 2);     // 00:00
  put_le(out, 0x21, 2);  // 1980-01-01
  // The same CRC-32 as PNG chunks, over the stored data.
  put_le(out, crc_of(data), 4);
  put_le(out, zip64 ? kMarker32 : data.size(), 4);
  put_le(out, zip64 ? kMarker32 : data.size(), 4);
}

}  // namespace

std::uint64_t read_le(const std::string& bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  // Builds the value from the highest byte down: bytes 34 12 at width 2 read as 0x1234.
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

void write_le(std::string& bytes, std::size_t at, int width, std::uint64_t value) {
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::string zip_local_entry(std::string_view name, std::string_view data, bool zip64,
                            std::string_view extra) {
  std::string out;
  put_le(out, 0x04034b50, 4);
  put_entry_fields(out, data, zip64);
  put_le(out, name.size(), 2);
  // 20 extra bytes: 4 for the field's id and length, 16 for two 8-byte sizes.
  put_le(out, (zip64 ? 20 : 0) + extra.size(), 2);
  out += name;
  if (zip64) {
    put_le(out, kZip64Extra, 2);
    put_le(out, 16, 2);
    // Uncompressed and compressed size, equal because the data is stored.
    put_le(out, data.size(), 8);
    put_le(out, data.size(), 8);
  }
  out += extra;
  return out += data;
}

std::string zip_directory_record(std::string_view name, std::string_view data, std::uint64_t offset,
                                 bool zip64, std::string_view extra) {
  std::string out;
  put_le(out, 0x02014b50, 4);
  put_le(out, 20, 2);  // made by: MS-DOS, version 2.0
  put_entry_fields(out, data, zip64);
  put_le(out, name.size(), 2);
  // 28 extra bytes: 4 for the field's header, 24 for both sizes and the local header's offset.
  put_le(out, (zip64 ? 28 : 0) + extra.size(), 2);
  put_le(out, 0, 2);  // comment
  put_le(out, 0, 2);  // disk
  put_le(out, 0, 2);  // internal attributes
  put_le(out, 0, 4);  // external attributes
  put_le(out, zip64 ? kMarker32 : offset, 4);
  out += name;
  if (zip64) {
    put_le(out, kZip64Extra, 2);
    put_le(out, 24, 2);
    put_le(out, data.size(), 8);
    put_le(out, data.size(), 8);
    put_le(out, offset, 8);
  }
  return out += extra;
}

// The Unicode path field: one version byte and the CRC of the raw header name (the 5 in its
// length), then the name, which readers use only when the CRC matches.
std::string zip_unicode_path_field(std::string_view raw_name, std::string_view name) {
  std::string out;
  put_le(out, 0x7075, 2);
  put_le(out, 5 + name.size(), 2);
  put_le(out, 1, 1);
  put_le(out, crc_of(raw_name), 4);
  return out += name;
}

std::string zip_end_record(const ZipDirectory& directory, std::string_view comment) {
  std::string out;
  put_le(out, 0x06054b50, 4);
  put_le(out, 0, 2);  // this disk
  put_le(out, 0, 2);  // the directory's disk
  // Entries on this disk and in all, the same count because there is one disk.
  put_le(out, directory.entries, 2);
  put_le(out, directory.entries, 2);
  put_le(out, directory.size, 4);
  put_le(out, directory.offset, 4);
  put_le(out, comment.size(), 2);
  return out += comment;
}

std::string zip64_end_record(const ZipDirectory& directory) {
  std::string out;
  put_le(out, 0x06064b50, 4);
  // 44 is the record's size without its signature and this length field.
  put_le(out, 44, 8);  // what follows this field
  put_le(out, 45, 2);  // made by
  put_le(out, 45, 2);  // needed
  put_le(out, 0, 4);   // this disk
  put_le(out, 0, 4);   // the directory's disk
  put_le(out, directory.entries, 8);
  put_le(out, directory.entries, 8);
  put_le(out, directory.size, 8);
  put_le(out, directory.offset, 8);
  return out;
}

std::string zip64_locator(std::uint64_t at) {
  std::string out;
  put_le(out, 0x07064b50, 4);
  put_le(out, 0, 4);  // the end record's disk
  // The offset at which the zip64 end record starts.
  put_le(out, at, 8);
  put_le(out, 1, 4);  // disks in all
  return out;
}

std::string stored_zip(const std::vector<StoredZipEntry>& entries, bool zip64,
                       std::string_view comment) {
  std::string out, records;
  for (const auto& entry : entries) {
    // out.size() before the append is this entry's local header offset. Example: entry "a" with
    // data "hi" takes 30 + 1 + 2 = 33 bytes, so the next record gets 33.
    records += zip_directory_record(entry.name, entry.data, out.size(), zip64);
    out += zip_local_entry(entry.name, entry.data, zip64);
  }
  // The directory starts right after the last local entry.
  const ZipDirectory directory{entries.size(), records.size(), out.size()};
  out += records;
  if (!zip64) return out + zip_end_record(directory, comment);
  const std::uint64_t end64 = out.size();
  out += zip64_end_record(directory);
  out += zip64_locator(end64);
  // The classic end record holds only markers, sending readers to the zip64 record through the
  // locator.
  return out + zip_end_record({kMarker16, kMarker32, kMarker32}, comment);
}

}  // namespace orvek::test
