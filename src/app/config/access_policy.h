// The program's capability and permission manifest, resolved into the
// shell's access policy.
#pragma once

#include <string_view>

#include "common/result.h"
#include "platform/shell/acl.h"
#include "platform/shell/config.h"

namespace orvek {

// Checks a permission reference of a capability.
Result<void> validate_permission_identifier(std::string_view identifier);

// Resolves the configuration's capabilities against the permission catalogue.
Result<shell::AccessPolicy> build_access_policy(const shell::AppConfig& config);

}  // namespace orvek
