// Which addresses stay in the window and which go to the system's default
// handler for their scheme (browser, mail program, phone dialler).
#pragma once

#include "app/config/deployment.h"
#include "common/url.h"
#include "platform/shell/app.h"

namespace orvek {

// True for mailto: and tel:, and for http(s) hosts other than the site's two
// hosts and the sign-in host. Compares the parser's normalised texts exactly.
bool is_external_url(const Url& url, const Deployment& deployment);

// True lets the navigation go on in the window; an outside address is handed
// to the launcher instead and the navigation cancelled.
bool handle_navigation(const shell::App& app, const Deployment& deployment, const Url& url);

// Allow: the web view opens its own pop-up. Deny: an outside address, handed
// to the launcher; no window opens.
shell::NewWindowAnswer handle_new_window(const shell::App& app, const Deployment& deployment,
                                         const Url& url);

}  // namespace orvek
