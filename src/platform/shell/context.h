// The application context: everything the program compiles in, built once at
// start and read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/semver.h"
#include "platform/shell/acl.h"
#include "platform/shell/config.h"
#include "platform/shell/rgba.h"

namespace orvek::shell {

struct EmbeddedAssets {
  std::map<std::string, std::vector<std::uint8_t>> assets;  // key -> stored (compressed) bytes
  std::vector<std::string> global_script_hashes;
  std::map<std::string, std::vector<std::string>> page_script_hashes;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct AppContext {
  AppConfig config;
  EmbeddedAssets assets;
  std::optional<Rgba> default_window_icon;
  PackageInfo package_info;
  std::string pattern = "brownfield";
  AccessPolicy access_policy;
};

}  // namespace orvek::shell
