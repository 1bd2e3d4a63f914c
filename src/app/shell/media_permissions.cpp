#include "app/shell/media_permissions.h"

namespace orvek {

shell::PermissionAnswer decide_permission_request(const shell::Window&, shell::PermissionKind,
                                                  const Deployment&) {
  return shell::PermissionAnswer::use_default;
}

void pregrant_media_permissions(const shell::Window&, const Deployment&) {}

}  // namespace orvek
