/*
 * Prepares update packages on disk: private temporary folders with random names, files created
 * exclusively, and zip extraction into a folder. extract_zip opens the archive in libzip, checks
 * that its entry list matches read_zip_directory's and that check_zip_entries_apart passes, then
 * unpacks entry by entry under one shared byte budget. Each folder and file the extraction creates
 * is noted in a CreatedPaths, which removes them again unless the whole archive succeeds.
 * find_installer_in then picks an installer out of an unpacked folder.
 */
#include "platform/updater/package_files.h"

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/updater/zip_entry_spans.h"

namespace orvek {

namespace fs = std::filesystem;

namespace {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex writes a terminating NUL, so the buffer is one longer than the hex text and
  // pop_back drops it; 8 bytes give 16 hex characters.
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), raw.data(), raw.size());
  out.pop_back();
  return out;
}

std::string system_error_text(int code) {
  return std::error_code(code, std::generic_category()).message() + " (os error " +
         std::to_string(code) + ")";
}

// True when the folder was made, false when the name is taken, an error for any other failure; the
// umask can narrow mode 0700 further.
Result<bool> make_private_dir(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  return fail("cannot create " + path.string() + ": " + system_error_text(errno));
}

// A file created exclusively (never through an existing name or link),
// closed when it goes.
class NewFile {
 public:
  static Result<NewFile> create(const fs::path& file) {
    // O_EXCL fails on any existing name and O_NOFOLLOW on a link, so the bytes never land in a
    // file that existed before.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create " + file.string() + ": " + system_error_text(errno));
    NewFile out(file);
    out.fd_ = fd;
    return out;
  }

  NewFile(NewFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
  NewFile& operator=(NewFile&&) = delete;
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<void> write(std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
      // Writes may be partial or interrupted; the loop retries EINTR and resumes after the bytes
      // already written.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("cannot write " + path_.string() + ": " + system_error_text(errno));
      written += static_cast<std::size_t>(n);
    }
    return {};
  }

  Result<void> close() {
    // The descriptor is taken out first so the destructor never closes it a second time, even when
    // close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
      return fail("cannot write " + path_.string() + ": " + system_error_text(errno));
    return {};
  }

 private:
  explicit NewFile(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
  int fd_ = -1;
};

// What an extraction created, removed again (newest first) unless it
// completes: a failed extraction leaves its folder as it found it.
class CreatedPaths {
 public:
  CreatedPaths() = default;
  CreatedPaths(const CreatedPaths&) = delete;
  CreatedPaths& operator=(const CreatedPaths&) = delete;
  ~CreatedPaths() {
    std::error_code ignored;
    // Newest first removes files before the folders holding them; errors are ignored, so a folder
    // that still holds other files simply stays.
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) fs::remove(*it, ignored);
  }

  void add(fs::path path) { paths_.push_back(std::move(path)); }
  void keep() { paths_.clear(); }

 private:
  std::vector<fs::path> paths_;
};

// Creates the folders of `relative` below `folder` one by one, noting those
// that did not exist.
Result<void> create_folders(const fs::path& folder, const fs::path& relative,
                            CreatedPaths& created) {
  fs::path current = folder;
  for (const auto& part : relative) {
    current /= part;
    std::error_code error;
    // A folder that already existed is not noted, so rollback never removes something this
    // extraction did not create.
    if (fs::create_directory(current, error)) created.add(current);
    if (error) return fail("cannot create " + current.string() + ": " + error.message());
  }
  return {};
}

struct ZipDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool is_symlink_entry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  constexpr zip_uint32_t kTypeMask = 0170000, kSymlink = 0120000;
  // Unix archivers keep the file mode in the high 16 bits of the external attributes; an entry
  // whose attributes cannot be read counts as no link.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kSymlink;
}

// The entry's place below the extraction folder, or an error for names that
// would leave it.
Result<fs::path> safe_relative_path(std::string_view name) {
  if (name.empty()) return fail("zip entry without a name");
  if (name.front() == '/' || name.front() == '\\') return fail("absolute zip entry name");
  fs::path relative;
  std::size_t start = 0;
  // The <= lets the part after a trailing separator through as empty; e.g. a//./b/ yields a/b, and
  // . or ./ yield an empty path that extract_zip treats as a folder.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return fail("zip entry name leaves the folder: " + std::string(name));
    // A colon in any part refuses drive names such as C: and stream names such as file:s.
    if (part.find(':') != std::string_view::npos) {
      return fail("zip entry name with a drive or stream: " + std::string(name));
    }
    if (!part.empty() && part != ".") relative /= fs::path(std::string(part));
    start = end + 1;
  }
  return relative;
}

bool lies_within(const fs::path& folder, const fs::path& candidate) {
  const fs::path base = folder.lexically_normal();
  const fs::path normal = candidate.lexically_normal();
  const auto mismatch = std::mismatch(base.begin(), base.end(), normal.begin(), normal.end());
  // True when every element of the normalised folder starts the candidate; the second case accepts
  // a folder written with a trailing slash, whose last element is empty.
  return mismatch.first == base.end() ||
         (std::next(mismatch.first) == base.end() && mismatch.first->empty());
}

// `budget` is what the archive may still unpack to; each entry's bytes are
// counted as they come, whatever its header claims.
Result<void> extract_entry(zip_t* archive, zip_uint64_t index, const fs::path& target,
                           std::uint64_t& budget, CreatedPaths& created) {
  std::unique_ptr<zip_file_t, ZipFileDeleter> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return fail(std::string("cannot open zip entry: ") + zip_strerror(archive));
  auto out = NewFile::create(target);
  if (!out) return fail(out.error());
  // Noted only after the exclusive create succeeds, so rollback never removes a file that was
  // already there.
  created.add(target);
  std::vector<std::uint8_t> chunk(64 * 1024);
  while (true) {
    const zip_int64_t got = zip_fread(entry.get(), chunk.data(), chunk.size());
    if (got < 0)
      return fail(std::string("cannot read zip entry: ") + zip_file_strerror(entry.get()));
    if (got == 0) break;
    // The budget is shared by all entries and charged before each write; e.g. with 100 bytes left,
    // reads of 64 then 40 bytes fail at the second.
    if (static_cast<std::uint64_t>(got) > budget)
      return fail("the zip archive unpacks to too much");
    budget -= static_cast<std::uint64_t>(got);
    auto ok = out->write(std::span(chunk.data(), static_cast<std::size_t>(got)));
    if (!ok) return ok;
  }
  return out->close();
}

// The entries libzip lists must be the very ones whose spans were checked:
// as many, in the same order, with the same names, sizes and checksums.
Result<void> check_same_entries(zip_t* archive, std::span<const ZipDirectoryEntry> entries) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) != entries.size()) {
    return fail("the zip archive lists its entries in two different ways");
  }
  constexpr zip_uint64_t kCompared =
      ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Names are compared as raw stored bytes, and every compared field must be reported valid.
    if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &stat) != 0) {
      return fail(std::string("cannot read zip entry: ") + zip_strerror(archive));
    }
    const ZipDirectoryEntry& entry = entries[i];
    if ((stat.valid & kCompared) != kCompared || entry.name != stat.name ||
        entry.uncompressed != stat.size || entry.compressed != stat.comp_size ||
        entry.crc != stat.crc) {
      return fail("the zip archive lists its entries in two different ways");
    }
  }
  return {};
}

}  // namespace

Result<fs::path> create_private_temp_dir(const fs::path& parent, std::string_view prefix) {
  // randombytes_buf needs libsodium started; sodium_init may safely be called more than once.
  if (sodium_init() < 0) return fail("the random generator could not start");
  // Eight random names are tried; a taken name moves on to the next, while any other failure stops
  // at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path candidate = parent / fs::path(std::string(prefix) + random_hex(8));
    auto made = make_private_dir(candidate);
    if (!made) return fail(made.error());
    if (*made) return candidate;
  }
  return fail("cannot find a free temporary folder name in " + parent.string());
}

Result<void> write_new_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
  auto out = NewFile::create(file);
  if (!out) return fail(out.error());
  if (auto ok = out->write(bytes); !ok) return ok;
  return out->close();
}

Result<void> extract_zip(std::span<const std::uint8_t> archive, const fs::path& folder,
                         std::uint64_t max_extracted_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The final 0 keeps libzip from freeing the caller's bytes, so archive must stay alive until zip
  // is discarded.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (source == nullptr) {
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("cannot read the zip archive: " + text);
  }
  std::unique_ptr<zip_t, ZipDeleter> zip(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!zip) {
    // A source that failed to open is still the caller's to free; once opened, zip_discard frees
    // it along with the archive.
    zip_source_free(source);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("cannot open the zip archive: " + text);
  }
  zip_error_fini(&error);
  // Entries that share bytes unpack the same data many times over; the
  // check counts only if it saw the entries libzip unpacks.
  auto entries = read_zip_directory(archive);
  if (!entries) return fail(entries.error());
  if (auto ok = check_same_entries(zip.get(), *entries); !ok) return ok;
  if (auto ok = check_zip_entries_apart(*entries); !ok) return ok;

  CreatedPaths created;
  std::uint64_t budget = max_extracted_bytes;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw_name = zip_get_name(zip.get(), index, ZIP_FL_ENC_GUESS);
    if (raw_name == nullptr) return fail("cannot read a zip entry name");
    const std::string_view name(raw_name);
    if (is_symlink_entry(zip.get(), index))
      return fail("symbolic link in the zip archive: " + std::string(name));
    auto relative = safe_relative_path(name);
    if (!relative) return fail(relative.error());
    const fs::path target = folder / *relative;
    // A lexical check of the joined path, on top of the per-part rules of safe_relative_path.
    if (!lies_within(folder, target))
      return fail("zip entry name leaves the folder: " + std::string(name));

    // name is not empty here because safe_relative_path refused empty names; a folder entry
    // creates its whole path, a file entry only its parent folders.
    const bool is_folder = name.back() == '/' || name.back() == '\\' || relative->empty();
    if (auto ok = create_folders(folder, is_folder ? *relative : relative->parent_path(), created);
        !ok) {
      return ok;
    }
    if (is_folder) continue;
    if (auto ok = extract_entry(zip.get(), index, target, budget, created); !ok) return ok;
  }
  // Only full success keeps what was created; any earlier return lets CreatedPaths remove it.
  created.keep();
  return {};
}

Result<fs::path> find_installer_in(const fs::path& folder) {
  std::error_code error;
  // Directory order is unspecified, so with several installers any one may be returned; the
  // extension comparison is case-sensitive.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path extension = it->path().extension();
    if (extension == ".exe" || extension == ".msi") return it->path();
  }
  if (error) return fail("cannot list " + folder.string() + ": " + error.message());
  return fail("the zip archive holds no .exe or .msi installer");
}

}  // namespace orvek
