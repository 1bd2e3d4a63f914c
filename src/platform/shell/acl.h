// The resolved access policy: which command may be called from which page
// origin, in which window or web view.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/glob.h"
#include "common/url_pattern.h"

namespace orvek::shell {

struct RemoteOrigin {
  UrlPattern pattern;
  std::string source;
};

struct ResolvedCommand {
  // Empty: the shell's own local origin; otherwise a remote origin pattern.
  std::optional<RemoteOrigin> remote;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::size_t> scope_id;
};

struct AccessPolicy {
  std::map<std::string, std::vector<ResolvedCommand>> allowed_commands;
  std::map<std::string, std::vector<ResolvedCommand>> denied_commands;
  std::map<std::size_t, nlohmann::json> command_scopes;
  std::map<std::string, nlohmann::json> global_scopes;
  // True when the program carries a permission manifest of its own.
  bool has_app_manifest = false;
};

}  // namespace orvek::shell
