/*
 * Recognises a downloaded update by its first bytes and turns an install request into a program
 * plus one parameter string. compose_installer_command sends msi packages to msiexec with
 * msi_parameters, and any other kind to the installer itself with nsis_parameters. Both quote the
 * relaunch arguments and skip process_args[0], the program path.
 */
#include "platform/updater/installer_command.h"

#include <array>

namespace orvek {

namespace {

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  if (bytes.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(prefix[i])) return false;
  }
  return true;
}

// Parts are joined by single spaces; an empty part after the first still adds its space.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

std::string_view nsis_mode_argument(InstallMode mode) {
  switch (mode) {
    case InstallMode::passive:
      return "/P";
    case InstallMode::quiet:
      return "/S";
    case InstallMode::basic_ui:
      // Basic UI has no mode switch, and nsis_parameters then leaves it out entirely.
      return "";
  }
  return "";
}

std::string_view msi_mode_argument(InstallMode mode) {
  switch (mode) {
    case InstallMode::passive:
      return "/passive";
    case InstallMode::quiet:
      return "/quiet";
    case InstallMode::basic_ui:
      return "/qb+";
  }
  return "";
}

std::vector<std::string> nsis_parameters(const InstallerCommandInput& input) {
  std::vector<std::string> out;
  if (const auto mode = nsis_mode_argument(input.mode); !mode.empty()) out.emplace_back(mode);
  out.emplace_back("/UPDATE");
  if (input.relaunch) {
    // /R is added only when the installer runs in passive or quiet mode.
    if (input.mode != InstallMode::basic_ui) out.emplace_back("/R");
    out.emplace_back("/ARGS");
    for (std::size_t i = 1; i < input.process_args.size(); ++i) {
      out.push_back(quote_nsis_argument(input.process_args[i]));
    }
  }
  out.insert(out.end(), input.installer_args.begin(), input.installer_args.end());
  return out;
}

// The mode switch follows the package path, and the caller's installer_args come before the
// relaunch properties.
std::vector<std::string> msi_parameters(const InstallerCommandInput& input) {
  // The package path is quoted: the file name holds the application name,
  // which may contain spaces.
  std::vector<std::string> out = {"/i", '"' + input.installer_path + '"',
                                  std::string(msi_mode_argument(input.mode)), "/promptrestart"};
  out.insert(out.end(), input.installer_args.begin(), input.installer_args.end());
  if (input.relaunch) {
    out.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (std::size_t i = 1; i < input.process_args.size(); ++i) {
      escaped.push_back(escape_msi_argument(input.process_args[i]));
    }
    out.push_back("LAUNCHAPPARGS=\"" + join(escaped) + '"');
  }
  return out;
}

}  // namespace

Result<PackageKind> detect_package_kind(std::span<const std::uint8_t> bytes) {
  // Four bytes are required even though the installer signature is only two; starts_with_bytes
  // refuses the longer signatures on shorter input.
  if (bytes.size() < 4) return fail("the update package is too short");
  if (starts_with_bytes(bytes, "MZ")) return PackageKind::nsis;
  if (starts_with_bytes(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return PackageKind::msi;
  for (std::string_view zip :
       {std::string_view("PK\x03\x04"), std::string_view("PK\x05\x06"),
        std::string_view("PK\x07\x08"), std::string_view("PK00PK\x03\x04")}) {
    if (starts_with_bytes(bytes, zip)) return PackageKind::zip;
  }
  return fail("the update package is neither an installer nor a zip archive");
}

std::string quote_nsis_argument(std::string_view argument) {
  const bool wrap = argument.empty() || argument.find_first_of("\t /") != std::string_view::npos;
  std::string out;
  if (wrap) out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes only double when a closing quote follows them.
  out.append(wrap ? backslashes * 2 : backslashes, '\\');
  if (wrap) out += '"';
  return out;
}

std::string escape_msi_argument(std::string_view argument) {
  // Empty text becomes four quotes, and text without a space or quote passes unchanged.
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string quoted;
  for (char c : argument) {
    if (c == '"') {
      quoted += "\"\"\"\"";
    } else {
      quoted += c;
    }
  }
  // Each quote has already become four; doubled quotes then wrap the value, placed after the first
  // '=' for an option, so -x=a b gives -x=""a b"" while a b gives ""a b"".
  const std::size_t equals = quoted.find('=');
  if (quoted.starts_with('-') && equals != std::string::npos) {
    return quoted.substr(0, equals) + "=\"\"" + quoted.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + quoted + "\"\"";
}

InstallerCommand compose_installer_command(const InstallerCommandInput& input) {
  if (input.kind == PackageKind::msi) {
    return {input.msiexec_path, join(msi_parameters(input))};
  }
  return {input.installer_path, join(nsis_parameters(input))};
}

}  // namespace orvek
