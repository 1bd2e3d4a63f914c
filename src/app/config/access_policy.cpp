#include "app/config/access_policy.h"

namespace orvek {

Result<void> validate_permission_identifier(std::string_view) { return {}; }

Result<shell::AccessPolicy> build_access_policy(const shell::AppConfig&) {
  shell::AccessPolicy policy;
  policy.has_app_manifest = true;
  return policy;
}

}  // namespace orvek
