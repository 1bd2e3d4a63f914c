// Linux implementations of the small system calls the shell needs.
#include "platform/shell/system.h"

#include <spawn.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/files.h"
#include "common/os_error.h"

// Passed to posix_spawn so the installer inherits this process's environment.
extern char** environ;

namespace orvek::shell {

// getrandom may fill fewer bytes than asked or be interrupted, so the loop keeps requesting the
// remainder and retries on EINTR; any other error fails the whole call. A count of 0 returns an
// empty vector without a system call.
Result<std::vector<std::uint8_t>> system_random_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = getrandom(bytes.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return bytes;
}

Result<std::filesystem::path> local_app_data_folder() {
  // Only an absolute XDG_DATA_HOME is used; an empty or relative value such as "data" falls back
  // to $HOME/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg);
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return fail("no home folder: HOME is not set");
  return std::filesystem::path(home) / ".local" / "share";
}

Result<std::filesystem::path> current_executable_path() {
  std::error_code ec;
  // The /proc link resolves to the running binary's absolute path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec));
  return path;
}

}  // namespace orvek::shell

namespace orvek::shell {

// Arguments in /proc/self/cmdline end with NUL bytes, so "app\0-v\0" yields ["app", "-v"]; an
// empty argument between two NULs is kept as "", and a trailing piece without a NUL is added only
// when non-empty. An unreadable file gives an empty list.
std::vector<std::string> current_process_arguments() {
  std::vector<std::string> args;
  auto bytes = read_file_bytes("/proc/self/cmdline");
  if (!bytes) return args;
  std::string current;
  for (std::uint8_t b : *bytes) {
    if (b == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(b);
    }
  }
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

// Linux has no NSIS or MSI: the package is run as a program, its parameter
// text passed as one argument.
Result<void> start_installer(const std::filesystem::path& file, const std::string& parameters) {
  std::error_code ec;
  // Replaces the mode with owner read, write and execute so the downloaded package can be spawned.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  if (ec) return fail(os_error_text(ec));
  std::string program = file.string();
  std::string argument = parameters;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid;
  // posix_spawn returns the error number directly instead of setting errno. The call does not wait
  // for the child.
  if (int err = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ)) {
    return fail(os_error_text(err));
  }
  return {};
}

// No Windows installer service exists here.
std::optional<std::filesystem::path> msiexec_path() { return std::nullopt; }

}  // namespace orvek::shell
