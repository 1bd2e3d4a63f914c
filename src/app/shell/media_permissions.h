// The site may use the microphone and the camera without asking; every other
// request is left to the web view.
#pragma once

#include "app/config/deployment.h"
#include "platform/shell/window.h"

namespace orvek {

// Allow for a microphone or camera request while the web view's top-level
// page is "https" on one of the site's hosts; default otherwise, never deny.
// Only the top-level address counts, not the frame that asked.
shell::PermissionAnswer decide_permission_request(const shell::Window& webview,
                                                  shell::PermissionKind kind,
                                                  const Deployment& deployment);

// Records "allow" for the microphone and the camera for the site's two
// "https" origins in the web view's permission store. A web view without
// such a store grants nothing in advance and nothing is reported; requests
// are then still decided one by one.
void pregrant_media_permissions(const shell::Window& webview, const Deployment& deployment);

}  // namespace orvek
