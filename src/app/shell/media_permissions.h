// The site may use the microphone and the camera without asking.
#pragma once

#include "app/config/deployment.h"
#include "platform/shell/window.h"

namespace orvek {

shell::PermissionAnswer decide_permission_request(const shell::Window& webview,
                                                  shell::PermissionKind kind,
                                                  const Deployment& deployment);
void pregrant_media_permissions(const shell::Window& webview, const Deployment& deployment);

}  // namespace orvek
