// The program's capability and permission manifest, resolved into the
// shell's access policy.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/shell/acl.h"
#include "platform/shell/config.h"

namespace orvek {

// The key of the program's own manifest in the permission catalogue.
inline constexpr std::string_view kAppManifestName = "__app-acl__";
// Package names of shell plug-ins start with this; a permission may not.
inline constexpr std::string_view kPluginPackagePrefix = "orvek-shell-plugin-";
inline constexpr std::size_t kPermissionIdentifierMaxLength = 116;

struct Permission {
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
};

// The program's own manifest "__app-acl__": set_app_icon and set_app_title,
// each with an allow and a deny permission. The shell's standard manifests
// are not carried: no capability names one, so they would grant nothing.
const std::map<std::string, Permission, std::less<>>& app_permissions();

// Checks a permission reference of a capability.
Result<void> validate_permission_identifier(std::string_view identifier);

// A grant's remote context: the URL text as a URL pattern, with search,
// fragment and an empty or "/" path widened to the wildcard.
Result<shell::RemoteOrigin> compile_remote_origin_pattern(std::string_view text);

// Resolves the configuration's capabilities against the permission catalogue.
Result<shell::AccessPolicy> build_access_policy(const shell::AppConfig& config);

}  // namespace orvek
