// The updater's settings as the configuration stores them (the updater
// component's entry, `updater`).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"

namespace orvek {

enum class InstallMode { passive, quiet, basic_ui };

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 text of a minisign public-key file
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;
};

// Reads `endpoints`, `pubkey`, `windows` {`installMode`, `installerArgs`} and
// the five boolean flags (absent = false). Unknown keys are ignored.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& object);

}  // namespace orvek
