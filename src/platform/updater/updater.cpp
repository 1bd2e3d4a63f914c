/*
 * Drives an update from configuration to a running installer. build_updater validates the settings
 * and fixes the version rule and platform; check_for_update fetches a manifest from the endpoints
 * through fetch_manifest_text and turns it into an AvailableUpdate with read_offer.
 * download_update fetches the package and returns it only after its signature verifies, and
 * install_update writes it into a private folder, composes the installer command and starts it.
 * AvailableUpdate carries copies of the settings and additions, so the later steps need no
 * Updater.
 */
#include "platform/updater/updater.h"

#include <algorithm>
#include <cstdlib>

#include "platform/updater/installer_command.h"
#include "platform/updater/package_files.h"
#include "platform/updater/update_manifest.h"
#include "platform/updater/update_signature.h"

namespace orvek {

namespace fs = std::filesystem;

namespace {

std::string user_agent(const std::string& version) { return "orvek-prep-desktop/" + version; }

// Maps the three dangerous transport settings onto the policy used for every request.
TransportPolicy transport_policy(const UpdaterSettings& settings) {
  return {settings.dangerous_insecure_transport_protocol, settings.dangerous_accept_invalid_certs,
          settings.dangerous_accept_invalid_hostnames};
}

// Appends a chunk that http_get has already held to the bound, growing the
// buffer geometrically but never past the bound.
template <typename Buffer>
void append_bounded(Buffer& buffer, std::string_view chunk, std::uint64_t bound) {
  const std::size_t needed = buffer.size() + chunk.size();
  if (needed > buffer.capacity()) {
    // Example with a bound of 1000: a buffer of capacity and size 600 plus a 100-byte chunk needs
    // 700; doubling gives 1200, capped at the bound to 1000, so 1000 is reserved. If `needed`
    // already exceeds the bound, the outer max still reserves `needed`.
    const std::uint64_t doubled = std::max<std::uint64_t>(needed, buffer.capacity() * 2ull);
    buffer.reserve(
        static_cast<std::size_t>(std::max<std::uint64_t>(needed, std::min(doubled, bound))));
  }
  buffer.insert(buffer.end(), chunk.begin(), chunk.end());
}

struct Fetched {
  long status = 0;
  std::string body;
};

Result<Fetched> fetch_manifest(const Updater& updater, const std::string& url) {
  Fetched fetched;
  HttpGet request;
  request.url = url;
  request.default_headers = {{"Accept", "application/json"}};
  request.user_agent = user_agent(updater.additions.current_version);
  request.settings = &updater.additions.request;
  request.policy = transport_policy(updater.settings);
  request.max_body_bytes = updater.additions.limits.manifest_bytes;
  // The status is only known once http_get returns, so the body is collected for any answer and
  // judged by the caller.
  request.on_chunk = [&](std::string_view chunk) {
    append_bounded(fetched.body, chunk, request.max_body_bytes);
  };
  auto status = http_get(request);
  if (!status) return fail(status.error());
  fetched.status = *status;
  return fetched;
}

// Asks the endpoints in order; the first that answers with a 2xx status
// decides. Nothing means 204 (no update).
Result<std::optional<std::string>> fetch_manifest_text(const Updater& updater) {
  // Values for the endpoint placeholders; the bundle type is "unknown" when the platform has no
  // bundle kind.
  const EndpointValues values{
      updater.additions.current_version, updater.platform.target(), updater.platform.arch,
      updater.platform.kind ? std::string(bundle_kind_name(*updater.platform.kind)) : "unknown"};
  std::string last_error = "no update endpoint is configured";
  for (const auto& endpoint : updater.settings.endpoints) {
    auto fetched = fetch_manifest(updater, fill_endpoint_placeholders(endpoint, values));
    // A transport failure moves on to the next endpoint; if no endpoint answers with 2xx, only the
    // last error is reported.
    if (!fetched) {
      last_error = fetched.error();
      continue;
    }
    // 204 is tested before the general 2xx range, so an empty answer means no update instead of a
    // manifest that fails to parse.
    if (fetched->status == 204) return std::optional<std::string>{};
    if (fetched->status >= 200 && fetched->status <= 299) {
      return std::optional<std::string>{std::move(fetched->body)};
    }
    // Any other status also moves on to the next endpoint, remembering this status as the error.
    last_error = "Update request failed with status: " + std::to_string(fetched->status);
  }
  return fail(last_error);
}

Result<std::optional<AvailableUpdate>> read_offer(const Updater& updater, std::string_view text) {
  auto manifest = parse_update_manifest(text);
  if (!manifest) return fail(manifest.error());
  auto version = parse_update_version(manifest->version);
  if (!version) return fail(version.error());
  // The rule comes from build_updater: the additions' own rule if given, otherwise versions_differ
  // when allow_downgrades is set and is_newer_version when it is not.
  const bool wanted = updater.additions.version_rule(*version, updater.current_version);
  // A manifest without an entry for us is broken whatever its version.
  auto entry = resolve_update_target(*manifest, updater.platform.target(), updater.platform.kind);
  if (!entry) return fail(entry.error());
  if (!wanted) return std::optional<AvailableUpdate>{};

  AvailableUpdate update;
  // The offered version is written back from the parsed value rather than copied from the manifest
  // text.
  update.version = to_string(*version);
  update.current_version = updater.additions.current_version;
  update.target = updater.platform.target();
  update.download_url = std::move(entry->url);
  update.signature = std::move(entry->signature);
  update.notes = std::move(manifest->notes);
  update.pub_date = std::move(manifest->pub_date);
  // The update keeps its own copies of settings and additions so download_update and
  // install_update can work from it alone.
  update.settings = updater.settings;
  update.additions = updater.additions;
  return std::optional<AvailableUpdate>{std::move(update)};
}

Result<fs::path> write_installer(const AvailableUpdate& update, std::span<const std::uint8_t> bytes,
                                 PackageKind kind) {
  std::error_code error;
  fs::path root = update.additions.temp_root;
  // An empty temp_root means the system temporary folder.
  if (root.empty()) root = fs::temp_directory_path(error);
  if (error) return fail("no temporary folder: " + error.message());
  // Names start with "<app_name>-<version>"; the folder becomes that stem plus "-updater-" and
  // random hex digits.
  const std::string stem = update.additions.app_name + '-' + update.version;
  auto folder = create_private_temp_dir(root, stem + "-updater-");
  if (!folder) return fail(folder.error());
  // For a zip, the archive is unpacked under the extraction limit and the installer is whichever
  // .exe or .msi find_installer_in returns first.
  if (kind == PackageKind::zip) {
    if (auto ok = extract_zip(bytes, *folder, update.additions.limits.extracted_bytes); !ok)
      return fail(ok.error());
    return find_installer_in(*folder);
  }
  // Any kind other than msi or zip is written under an .exe name.
  const fs::path file =
      *folder / (stem + "-installer" + (kind == PackageKind::msi ? ".msi" : ".exe"));
  if (auto ok = write_new_file(file, bytes); !ok) return fail(ok.error());
  return file;
}

std::string utf8_of(const fs::path& path) {
  const auto utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// `after_before_exit` tells the caller whether the before_exit callback had already run when the
// install failed.
Unexpected<InstallError> install_failure(std::string message, bool after_before_exit) {
  return {InstallError{std::move(message), after_before_exit}};
}

}  // namespace

Result<Updater> build_updater(UpdaterSettings settings, UpdaterAdditions additions) {
  // An empty endpoint list is refused, and every endpoint's scheme is checked against the
  // transport policy before any request is made.
  if (settings.endpoints.empty()) return fail("the updater has no endpoints");
  const TransportPolicy policy = transport_policy(settings);
  for (const auto& endpoint : settings.endpoints) {
    if (auto ok = check_transport_scheme(endpoint, policy); !ok) return fail(ok.error());
  }
  auto current = parse_update_version(additions.current_version);
  if (!current) return fail("current version: " + current.error());
  if (!additions.version_rule) {
    additions.version_rule =
        settings.allow_downgrades ? VersionRule(&versions_differ) : VersionRule(&is_newer_version);
  }
  // The additions may override the detected platform, which decides both the placeholder values
  // and the manifest entry chosen.
  PlatformIdentity platform = additions.platform ? *additions.platform : current_platform();
  return Updater{std::move(settings), std::move(additions), std::move(platform),
                 std::move(*current)};
}

Result<std::optional<AvailableUpdate>> check_for_update(const Updater& updater) {
  auto text = fetch_manifest_text(updater);
  if (!text) return fail(text.error());
  // No manifest text, from a 204 answer, means no update rather than an error.
  if (!*text) return std::optional<AvailableUpdate>{};
  return read_offer(updater, **text);
}

Result<std::vector<std::uint8_t>> download_update(const AvailableUpdate& update,
                                                  const DownloadProgress& on_chunk,
                                                  const std::function<void()>& on_finished) {
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint64_t> total;
  HttpGet request;
  request.url = update.download_url;
  request.default_headers = {{"Accept", "application/octet-stream"}};
  request.user_agent = user_agent(update.current_version);
  request.settings = &update.additions.request;
  request.policy = transport_policy(update.settings);
  request.max_body_bytes = update.additions.limits.package_bytes;
  // http_get has refused a Content-Length above the bound before this runs.
  request.on_start = [&](std::optional<std::uint64_t> length) {
    total = length;
    if (length) bytes.reserve(static_cast<std::size_t>(*length));
  };
  request.on_chunk = [&](std::string_view chunk) {
    append_bounded(bytes, chunk, request.max_body_bytes);
    // Progress reports this chunk's size, not the running sum.
    if (on_chunk) on_chunk(chunk.size(), total);
  };
  auto status = http_get(request);
  if (!status) return fail(status.error());
  if (*status < 200 || *status > 299) {
    return fail("Download request failed with status: " + std::to_string(*status));
  }
  // on_finished runs once the transfer succeeds but before the signature is checked, so it can
  // fire for a package that is then refused.
  if (on_finished) on_finished();
  // Verification uses the offer's version and the configured public key; bytes that fail it are
  // never returned.
  auto verified = verify_update_signature(bytes, update.signature, update.settings.pubkey,
                                          update.version, update.settings.require_signed_version);
  if (!verified) return fail(verified.error());
  return bytes;
}

Result<void, InstallError> install_update(const AvailableUpdate& update,
                                          std::span<const std::uint8_t> bytes) {
  auto kind = detect_package_kind(bytes);
  if (!kind) return install_failure(kind.error(), false);
  const std::optional<fs::path> msiexec =
      update.additions.msiexec_path ? update.additions.msiexec_path() : std::nullopt;
  // A bare msi package without msiexec is refused before anything is written to disk.
  if (*kind == PackageKind::msi && !msiexec) {
    return install_failure("no msiexec on this platform", false);
  }
  auto installer = write_installer(update, bytes, *kind);
  if (!installer) return install_failure(installer.error(), false);
  // The installer's extension decides msi handling, which also covers an msi found inside a zip;
  // that case is why msiexec is checked again.
  const bool is_msi = installer->extension() == ".msi";
  if (is_msi && !msiexec) return install_failure("no msiexec on this platform", false);

  // before_exit runs before the command is built and started, and every failure after this point
  // is reported with the flag set.
  if (update.additions.before_exit) update.additions.before_exit();

  InstallerCommandInput input;
  // Anything that is not an msi is launched as an nsis installer.
  input.kind = is_msi ? PackageKind::msi : PackageKind::nsis;
  input.installer_path = utf8_of(*installer);
  if (is_msi) input.msiexec_path = utf8_of(*msiexec);
  input.mode = update.settings.install_mode;
  input.installer_args = update.settings.installer_args;
  input.process_args = update.additions.process_args;
  input.relaunch = update.additions.relaunch;
  const InstallerCommand command = compose_installer_command(input);

  if (!update.additions.start_installer) {
    return install_failure("no installer starter on this platform", true);
  }
  // The command file is UTF-8 text, turned back into a path through a u8string.
  auto started = update.additions.start_installer(
      fs::path(std::u8string(command.file.begin(), command.file.end())), command.parameters);
  if (!started) return install_failure(started.error(), true);
  // After a successful start, the process exits with status 0 when an exit hook is supplied;
  // otherwise the call returns success.
  if (update.additions.exit_process) update.additions.exit_process(0);
  return {};
}

// Runs build, check and download in one go; every failure and the no-update case alike become
// nullopt, so the reason is not passed on.
std::optional<std::pair<AvailableUpdate, std::vector<std::uint8_t>>> fetch_update_core(
    const UpdaterSettings& settings, const UpdaterAdditions& additions) {
  auto updater = build_updater(settings, additions);
  if (!updater) return std::nullopt;
  auto update = check_for_update(*updater);
  if (!update || !*update) return std::nullopt;
  auto bytes = download_update(**update);
  if (!bytes) return std::nullopt;
  return std::make_pair(std::move(**update), std::move(*bytes));
}

}  // namespace orvek
