#include "common/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>

#include "common/os_error.h"
#include "common/unicode.h"

namespace orvek {
namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;

// ".<name>.<16 hex digits>.tmp": hidden, and never mistaken for one of our
// own files.
fs::path temporary_sibling(const fs::path& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[kTemporaryDigits + 1];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + text.
  std::string name(1, '.');
  name.append(path.filename().string()).append(1, '.').append(suffix).append(kTemporaryEnd);
  return path.parent_path() / name;
}

bool is_lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// 0, or the errno of the first failure.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

// Owns a file descriptor; close() reports what the destructor would drop.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // 0, or the errno of a failed close. The descriptor is gone either way.
  int close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }

 private:
  int fd_;
};

// Writes, syncs and closes; 0, or the errno of the first failure. The sync
// comes before the rename so that a power cut never leaves the target renamed
// but empty, and a deferred write error (full disk, quota, network file
// system) surfaces here or at close, not after the rename.
int fill_sync_and_close(FileDescriptor& file, std::span<const std::uint8_t> bytes) {
  int err = write_all(file.get(), bytes);
  if (err == 0 && ::fsync(file.get()) != 0) err = errno;
  const int closed = file.close();
  return err != 0 ? err : closed;
}

// Makes the rename itself durable. The new content is already in place, so a
// folder that cannot be synced (some file systems refuse) is not an error.
void sync_folder(const fs::path& folder) {
  const fs::path name = folder.empty() ? fs::path(".") : folder;
  FileDescriptor dir(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return fail(os_error_text(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  if (std::ferror(f.get())) return fail(os_error_text(errno ? errno : EIO));
  return bytes;
}

Result<std::string> read_file_utf8(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

Result<void> write_file_whole(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const fs::path temp = temporary_sibling(path);
  FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file) return fail(os_error_text(errno));
  if (const int err = fill_sync_and_close(file, bytes); err != 0) {
    remove_quietly(temp);
    return fail(os_error_text(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    remove_quietly(temp);
    return fail(os_error_text(err));
  }
  sync_folder(temp.parent_path());
  return {};
}

std::optional<std::string_view> interrupted_write_target(std::string_view name) {
  // "." + target + "." + digits + ".tmp", the target at least one byte.
  constexpr std::size_t kFrame = 1 + 1 + kTemporaryDigits + kTemporaryEnd.size();
  if (name.size() <= kFrame || !name.starts_with('.') || !name.ends_with(kTemporaryEnd)) {
    return std::nullopt;
  }
  name.remove_suffix(kTemporaryEnd.size());
  const std::string_view digits = name.substr(name.size() - kTemporaryDigits);
  name.remove_suffix(kTemporaryDigits);
  if (!is_lower_hex(digits) || !name.ends_with('.')) return std::nullopt;
  return name.substr(1, name.size() - 2);
}

Result<void> write_file_whole(const fs::path& path, std::string_view text) {
  return write_file_whole(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<void> create_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec));
  return {};
}

Result<void> remove_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    return fail(os_error_text(std::make_error_code(std::errc::is_a_directory)));
  }
  if (!fs::remove(path, ec))
    return fail(
        os_error_text(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
  return {};
}

bool is_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace orvek
