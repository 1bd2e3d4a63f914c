#include "platform/updater/zip_entry_spans.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace orvek {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr std::uint32_t kDirectoryRecord = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kUnicodePathExtra = 0x7075;
constexpr std::uint64_t kSeeZip64 = 0xFFFFFFFF;
constexpr std::uint64_t kEndOfDirectorySize = 22;
constexpr std::uint64_t kZip64LocatorSize = 20;
constexpr std::uint64_t kZip64EndOfDirectorySize = 56;
constexpr std::uint64_t kDirectoryRecordSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kMaxCommentSize = 0xFFFF;

// Little-endian reads that fail instead of running past the end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool fits(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<std::uint64_t> read(std::uint64_t offset, std::size_t width) const {
    if (!fits(offset, width)) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes_[offset + i];
    return value;
  }
  std::optional<std::string> text(std::uint64_t offset, std::uint64_t length) const {
    if (!fits(offset, length)) return std::nullopt;
    const auto* first = reinterpret_cast<const char*>(bytes_.data() + offset);
    return std::string(first, length);
  }
  std::uint64_t size() const { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// libzip takes an end record only where its comment runs exactly to the end
// of the archive. Two such records could each lead to a directory of its
// own, so the archive then has none that is certain.
Result<std::uint64_t> find_end_of_directory(const Reader& in) {
  if (in.size() < kEndOfDirectorySize)
    return fail("the zip archive has no end of central directory");
  const std::uint64_t last = in.size() - kEndOfDirectorySize;
  const std::uint64_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  std::optional<std::uint64_t> found;
  for (std::uint64_t at = first; at <= last; ++at) {
    if (in.read(at, 4) != kEndOfDirectory || in.read(at + 20, 2) != last - at) continue;
    if (found) return fail("the zip archive has more than one end of central directory");
    found = at;
  }
  if (!found) return fail("the zip archive has no end of central directory");
  return *found;
}

// The directory ends where the record that describes it begins.
Result<Directory> checked_directory(const Directory& directory, std::uint64_t record) {
  if (directory.offset > record || directory.size != record - directory.offset ||
      directory.entries > directory.size / kDirectoryRecordSize) {
    return fail("the zip archive's directory is damaged");
  }
  return directory;
}

Result<Directory> read_classic_location(const Reader& in, std::uint64_t end) {
  if (in.read(end + 4, 2) != 0 || in.read(end + 6, 2) != 0) {
    return fail("the zip archive spans several disks");
  }
  const std::uint64_t entries = *in.read(end + 10, 2);
  if (in.read(end + 8, 2) != entries) return fail("the zip archive spans several disks");
  return checked_directory({entries, *in.read(end + 12, 4), *in.read(end + 16, 4)}, end);
}

// The zip64 end record the locator points at, which lies before it. Its
// size and disk fields are left alone, as libzip leaves them.
Result<Directory> read_zip64_location(const Reader& in, std::uint64_t locator) {
  const auto record = in.read(locator + 8, 8);
  if (!record || *record > locator || locator - *record < kZip64EndOfDirectorySize ||
      in.read(*record, 4) != kZip64EndOfDirectory) {
    return fail("the zip archive's zip64 directory is damaged");
  }
  if (in.read(locator + 4, 4) != 0) return fail("the zip archive spans several disks");
  const std::uint64_t entries = *in.read(*record + 32, 8);
  if (in.read(*record + 24, 8) != entries) return fail("the zip archive spans several disks");
  return checked_directory({entries, *in.read(*record + 40, 8), *in.read(*record + 48, 8)},
                           *record);
}

Result<Directory> read_directory_location(const Reader& in) {
  auto end = find_end_of_directory(in);
  if (!end) return fail(end.error());
  // As for libzip, a locator right before the classic record makes the
  // zip64 end record the one that counts, whatever the classic one holds.
  if (*end >= kZip64LocatorSize && in.read(*end - kZip64LocatorSize, 4) == kZip64Locator) {
    return read_zip64_location(in, *end - kZip64LocatorSize);
  }
  return read_classic_location(in, *end);
}

// A record's extra fields, known to lie within the archive.
struct Extras {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The first field with this id: where its data begins and how long it is.
std::optional<Extras> find_extra(const Reader& in, const Extras& extras, std::uint16_t id) {
  for (std::uint64_t at = extras.begin; extras.end - at >= 4;) {
    const std::uint64_t length = *in.read(at + 2, 2);
    if (extras.end - at - 4 < length) return std::nullopt;
    if (in.read(at, 2) == id) return Extras{at + 4, at + 4 + length};
    at += 4 + length;
  }
  return std::nullopt;
}

// Replaces the 32-bit fields that say "see zip64" with the values of the
// record's zip64 extra field, which come in this order.
Result<void> apply_zip64_extra(const Reader& in, const Extras& extras, ZipDirectoryEntry& entry,
                               std::uint64_t& local_offset) {
  std::uint64_t* const fields[] = {&entry.uncompressed, &entry.compressed, &local_offset};
  if (std::none_of(std::begin(fields), std::end(fields),
                   [](const std::uint64_t* value) { return *value == kSeeZip64; })) {
    return {};
  }
  const auto zip64 = find_extra(in, extras, kZip64Extra);
  if (!zip64) return fail("the zip archive lacks a zip64 field");
  std::uint64_t at = zip64->begin;
  for (std::uint64_t* value : fields) {
    if (*value != kSeeZip64) continue;
    if (zip64->end - at < 8) return fail("the zip archive has a damaged zip64 field");
    *value = *in.read(at, 8);
    at += 8;
  }
  return {};
}

// A Unicode path field (version 1) stands in for the raw name when the
// checksum it carries is the raw name's.
void apply_unicode_name(const Reader& in, const Extras& extras, std::string& name) {
  const auto field = find_extra(in, extras, kUnicodePathExtra);
  if (!field || field->end - field->begin <= 5 || in.read(field->begin, 1) != 1 ||
      in.read(field->begin + 1, 4) != crc32_of(name)) {
    return;
  }
  name = *in.text(field->begin + 5, field->end - field->begin - 5);
}

// The local header at `offset` and the entry's data after it.
Result<ZipEntrySpan> local_span(const Reader& in, std::uint64_t offset, std::uint64_t compressed) {
  if (in.read(offset, 4) != kLocalHeader || !in.read(offset + 28, 2)) {
    return fail("a zip entry's header is missing");
  }
  const std::uint64_t data =
      offset + kLocalHeaderSize + *in.read(offset + 26, 2) + *in.read(offset + 28, 2);
  if (compressed > in.size() || data > in.size() - compressed) {
    return fail("a zip entry runs past the end of the archive");
  }
  return ZipEntrySpan{offset, data + compressed};
}

// The record at `at`; moves `at` past it.
Result<ZipDirectoryEntry> read_record(const Reader& in, std::uint64_t& at) {
  if (in.read(at, 4) != kDirectoryRecord || !in.fits(at, kDirectoryRecordSize)) {
    return fail("the zip archive's directory is damaged");
  }
  const std::uint64_t name_length = *in.read(at + 28, 2);
  const std::uint64_t extra_length = *in.read(at + 30, 2);
  const std::uint64_t comment_length = *in.read(at + 32, 2);
  const Extras extras{at + kDirectoryRecordSize + name_length,
                      at + kDirectoryRecordSize + name_length + extra_length};
  if (!in.fits(at, extras.end - at + comment_length)) {
    return fail("the zip archive's directory is damaged");
  }
  ZipDirectoryEntry entry;
  entry.name = *in.text(at + kDirectoryRecordSize, name_length);
  entry.crc = static_cast<std::uint32_t>(*in.read(at + 16, 4));
  entry.compressed = *in.read(at + 20, 4);
  entry.uncompressed = *in.read(at + 24, 4);
  std::uint64_t local_offset = *in.read(at + 42, 4);
  if (auto ok = apply_zip64_extra(in, extras, entry, local_offset); !ok) return fail(ok.error());
  apply_unicode_name(in, extras, entry.name);
  auto span = local_span(in, local_offset, entry.compressed);
  if (!span) return fail(span.error());
  entry.span = *span;
  at = extras.end + comment_length;
  return entry;
}

}  // namespace

Result<std::vector<ZipDirectoryEntry>> read_zip_directory(std::span<const std::uint8_t> archive) {
  const Reader in(archive);
  auto directory = read_directory_location(in);
  if (!directory) return fail(directory.error());
  std::vector<ZipDirectoryEntry> entries;
  entries.reserve(directory->entries);
  std::uint64_t at = directory->offset;
  for (std::uint64_t i = 0; i < directory->entries; ++i) {
    auto entry = read_record(in, at);
    if (!entry) return fail(entry.error());
    entries.push_back(std::move(*entry));
  }
  if (at != directory->offset + directory->size) {
    return fail("the zip archive's directory is damaged");
  }
  return entries;
}

Result<void> check_zip_entries_apart(std::span<const ZipDirectoryEntry> entries) {
  std::vector<ZipEntrySpan> spans;
  spans.reserve(entries.size());
  for (const auto& entry : entries) spans.push_back(entry.span);
  std::sort(spans.begin(), spans.end(),
            [](const ZipEntrySpan& a, const ZipEntrySpan& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].begin < spans[i - 1].end) return fail("the zip archive's entries overlap");
  }
  return {};
}

}  // namespace orvek
