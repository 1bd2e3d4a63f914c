// Recognising an update package and composing the installer's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/updater/update_settings.h"

namespace orvek {

enum class PackageKind { nsis, msi, zip };

// By the first bytes: "MZ" (NSIS installer), the OLE compound header (MSI),
// "PK" + 03 04 / 05 06 / 07 08 or the spanned "PK00PK" 03 04 opening (zip).
Result<PackageKind> detect_package_kind(std::span<const std::uint8_t> bytes);

// Windows command-line quoting, with "/" also calling for quotes.
std::string quote_nsis_argument(std::string_view argument);

// The escaping msiexec's property values need inside LAUNCHAPPARGS="...".
std::string escape_msi_argument(std::string_view argument);

struct InstallerCommand {
  std::string file;
  std::string parameters;  // joined by single spaces
};

struct InstallerCommandInput {
  PackageKind kind = PackageKind::nsis;  // nsis or msi
  std::string installer_path;            // UTF-8
  InstallMode mode = InstallMode::passive;
  std::vector<std::string> installer_args;
  std::vector<std::string> process_args;  // program path first
  bool relaunch = true;
  std::string msiexec_path = "msiexec.exe";  // UTF-8, from the platform
};

InstallerCommand compose_installer_command(const InstallerCommandInput& input);

}  // namespace orvek
