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

// True lets the navigation go on in the window; an outside address is
// cancelled and handed to the launcher, as far as the shell lets the request
// leave (a mailto: or tel: address only with the user's gesture).
bool handle_navigation(const shell::App& app, const Deployment& deployment,
                       const shell::NavigationRequest& request);

// Allow: the web view opens its own pop-up. Deny: an outside address, handed
// to the launcher as for a navigation; no window opens.
shell::NewWindowAnswer handle_new_window(const shell::App& app, const Deployment& deployment,
                                         const shell::NavigationRequest& request);

}  // namespace orvek
