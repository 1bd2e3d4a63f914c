#include "common/files.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

#include "common/os_error.h"
#include "common/unicode.h"

namespace orvek {
namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// ".<name>.<random>.tmp": hidden, and never mistaken for one of our own files.
fs::path temporary_sibling(const fs::path& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
  std::string name = ".";
  name += path.filename().string();
  name += '.';
  name += suffix;
  name += ".tmp";
  return path.parent_path() / name;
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
  {
    File f(std::fopen(temp.c_str(), "wb"));
    if (!f) return fail(os_error_text(errno));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
      const int err = errno;
      f.reset();
      std::error_code ignored;
      fs::remove(temp, ignored);
      return fail(os_error_text(err));
    }
    if (std::fflush(f.get()) != 0) {
      const int err = errno;
      f.reset();
      std::error_code ignored;
      fs::remove(temp, ignored);
      return fail(os_error_text(err));
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(os_error_text(ec));
  }
  return {};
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
