#include "platform/updater/zip_entry_spans.h"

#include <algorithm>
#include <optional>

namespace orvek {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr std::uint32_t kDirectoryRecord = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kDirectoryRecordSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

// Little-endian reads that fail instead of running past the end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint64_t> read(std::uint64_t offset, std::size_t width) const {
    if (offset > bytes_.size() || width > bytes_.size() - offset) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes_[offset + i];
    return value;
  }
  std::uint64_t size() const { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t offset = 0;
};

std::optional<std::uint64_t> find_end_of_directory(const Reader& in) {
  if (in.size() < kEndOfDirectorySize) return std::nullopt;
  const std::uint64_t last = in.size() - kEndOfDirectorySize;
  const std::uint64_t first = last > 0xFFFF ? last - 0xFFFF : 0;  // room for a comment
  for (std::uint64_t at = last + 1; at-- > first;) {
    if (in.read(at, 4) == kEndOfDirectory) return at;
  }
  return std::nullopt;
}

Result<Directory> read_directory_location(const Reader& in) {
  const auto end = find_end_of_directory(in);
  if (!end) return fail("the zip archive has no end of central directory");
  Directory directory{*in.read(*end + 10, 2), *in.read(*end + 16, 4)};
  if (directory.entries != 0xFFFF && directory.offset != 0xFFFFFFFF) return directory;
  // Zip64: the locator stands right before the classic record.
  if (*end < 20 || in.read(*end - 20, 4) != kZip64Locator) {
    return fail("the zip archive's zip64 directory is missing");
  }
  const auto record = in.read(*end - 20 + 8, 8);
  if (!record || in.read(*record, 4) != kZip64EndOfDirectory) {
    return fail("the zip archive's zip64 directory is damaged");
  }
  const auto entries = in.read(*record + 32, 8);
  const auto offset = in.read(*record + 48, 8);
  if (!entries || !offset) return fail("the zip archive's zip64 directory is damaged");
  return Directory{*entries, *offset};
}

// Replaces the 32-bit fields that say "see zip64" with the values of the
// record's zip64 extra field, which come in this order.
Result<void> apply_zip64_extra(const Reader& in, std::uint64_t extra, std::uint64_t extra_length,
                               std::uint64_t& uncompressed, std::uint64_t& compressed,
                               std::uint64_t& local_offset) {
  for (std::uint64_t at = extra; at + 4 <= extra + extra_length;) {
    const auto id = in.read(at, 2);
    const auto length = in.read(at + 2, 2);
    if (!id || !length) break;
    if (*id == kZip64Extra) {
      std::uint64_t field = at + 4;
      for (std::uint64_t* value : {&uncompressed, &compressed, &local_offset}) {
        if (*value != 0xFFFFFFFF) continue;
        const auto wide = field + 8 <= at + 4 + *length ? in.read(field, 8) : std::nullopt;
        if (!wide) return fail("the zip archive has a damaged zip64 field");
        *value = *wide;
        field += 8;
      }
      return {};
    }
    at += 4 + *length;
  }
  if (compressed == 0xFFFFFFFF || local_offset == 0xFFFFFFFF) {
    return fail("the zip archive lacks a zip64 field");
  }
  return {};
}

}  // namespace

Result<std::vector<ZipEntrySpan>> zip_entry_spans(std::span<const std::uint8_t> archive) {
  const Reader in(archive);
  auto directory = read_directory_location(in);
  if (!directory) return fail(directory.error());
  std::vector<ZipEntrySpan> spans;
  std::uint64_t at = directory->offset;
  for (std::uint64_t i = 0; i < directory->entries; ++i) {
    // The record's fixed part ends with the local header offset.
    if (in.read(at, 4) != kDirectoryRecord || !in.read(at + 42, 4)) {
      return fail("the zip archive's directory is damaged");
    }
    std::uint64_t compressed = *in.read(at + 20, 4);
    std::uint64_t uncompressed = *in.read(at + 24, 4);
    const std::uint64_t name_length = *in.read(at + 28, 2);
    const std::uint64_t extra_length = *in.read(at + 30, 2);
    const std::uint64_t comment_length = *in.read(at + 32, 2);
    std::uint64_t local_offset = *in.read(at + 42, 4);
    const std::uint64_t extra = at + kDirectoryRecordSize + name_length;
    if (auto ok =
            apply_zip64_extra(in, extra, extra_length, uncompressed, compressed, local_offset);
        !ok) {
      return fail(ok.error());
    }
    if (in.read(local_offset, 4) != kLocalHeader || !in.read(local_offset + 28, 2)) {
      return fail("a zip entry's header is missing");
    }
    const std::uint64_t data = local_offset + kLocalHeaderSize + *in.read(local_offset + 26, 2) +
                               *in.read(local_offset + 28, 2);
    if (compressed > in.size() || data > in.size() - compressed) {
      return fail("a zip entry runs past the end of the archive");
    }
    spans.push_back({local_offset, data + compressed});
    at = extra + extra_length + comment_length;
  }
  return spans;
}

Result<void> check_zip_entries_apart(std::span<const std::uint8_t> archive) {
  auto spans = zip_entry_spans(archive);
  if (!spans) return fail(spans.error());
  std::sort(spans->begin(), spans->end(),
            [](const ZipEntrySpan& a, const ZipEntrySpan& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < spans->size(); ++i) {
    if ((*spans)[i].begin < (*spans)[i - 1].end) return fail("the zip archive's entries overlap");
  }
  return {};
}

}  // namespace orvek
