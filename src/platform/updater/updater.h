// The updater: check the update site for a newer signed version, download
// and verify it, and start its installer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/updater/bundle_kind.h"
#include "platform/updater/http_get.h"
#include "platform/updater/update_settings.h"
#include "platform/updater/version_rule.h"

namespace orvek {

// Starts the installer (`file` with its `parameters`); the Windows backend
// does it with ShellExecuteW.
using InstallerStarter =
    std::function<Result<void>(const std::filesystem::path& file, const std::string& parameters)>;

// What the updater takes in at most; tests make them small.
struct UpdateLimits {
  std::uint64_t manifest_bytes = 1024 * 1024;             // 1 MiB
  std::uint64_t package_bytes = 1024ull * 1024 * 1024;    // 1 GiB
  std::uint64_t extracted_bytes = 1024ull * 1024 * 1024;  // unpacked from a zip package
};

// What the embedding program adds to the settings when it builds an updater.
struct UpdaterAdditions {
  std::string app_name;
  std::string current_version;
  std::vector<std::string> process_args;  // program path first
  std::function<void()> before_exit;
  // Empty: `versions_differ` when downgrades are allowed, else `is_newer_version`.
  VersionRule version_rule;
  InstallerStarter start_installer;
  // Where msiexec is (the Windows layer's rule); nothing, or no function:
  // MSI packages cannot be installed here.
  std::function<std::optional<std::filesystem::path>()> msiexec_path;
  // Ends the process after the installer has started.
  std::function<void(int status)> exit_process = [](int status) { std::exit(status); };
  RequestSettings request;
  // Empty: the build's own identity (`current_platform()`).
  std::optional<PlatformIdentity> platform;
  bool relaunch = true;
  // Where the installer's temporary folder goes; empty: the system's.
  std::filesystem::path temp_root;
  UpdateLimits limits;
};

struct Updater {
  UpdaterSettings settings;
  UpdaterAdditions additions;
  PlatformIdentity platform;
  SemVer current_version;
};

struct AvailableUpdate {
  std::string version;  // canonical text of the manifest version
  std::string current_version;
  std::string target;
  std::string download_url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  UpdaterSettings settings;    // key, install mode, installer arguments, flags
  UpdaterAdditions additions;  // name, process arguments, actions, request settings
};

Result<Updater> build_updater(UpdaterSettings settings, UpdaterAdditions additions);

// Nothing when the site has no newer version; an error for every failure.
Result<std::optional<AvailableUpdate>> check_for_update(const Updater& updater);

using DownloadProgress =
    std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;

// The whole package, verified against the configured key.
Result<std::vector<std::uint8_t>> download_update(const AvailableUpdate& update,
                                                  const DownloadProgress& on_chunk = {},
                                                  const std::function<void()>& on_finished = {});

struct InstallError {
  std::string message;
  // True once the before-exit action has run: the program's windows are gone
  // and the caller must bring them back.
  bool after_before_exit = false;
};

// Writes the installer to a private temporary folder, runs the before-exit
// action, starts the installer and ends the process with status 0. Returns
// only when something failed (or when a replaced exit action returns).
Result<void, InstallError> install_update(const AvailableUpdate& update,
                                          std::span<const std::uint8_t> bytes);

// Build, check, download and verify in one call; every failure is nothing.
std::optional<std::pair<AvailableUpdate, std::vector<std::uint8_t>>> fetch_update_core(
    const UpdaterSettings& settings, const UpdaterAdditions& additions);

}  // namespace orvek
