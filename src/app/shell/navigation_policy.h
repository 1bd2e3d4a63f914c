// Which addresses stay in the window and which go to the system's handler.
#pragma once

#include "app/config/deployment.h"
#include "common/url.h"
#include "platform/shell/app.h"

namespace orvek {

bool is_external_url(const Url& url, const Deployment& deployment);
// True lets the navigation go on in the window.
bool handle_navigation(const shell::App& app, const Deployment& deployment, const Url& url);
shell::NewWindowAnswer handle_new_window(const shell::App& app, const Deployment& deployment,
                                         const Url& url);

}  // namespace orvek
