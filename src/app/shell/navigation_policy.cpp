/*
 * Decides for each address whether navigations and pop-ups stay in the window or go to the system.
 * The site's hosts and the sign-in host form the inside set.
 */
#include "app/shell/navigation_policy.h"

#include <algorithm>

namespace orvek {

bool is_external_url(const Url& url, const Deployment& deployment) {
  if (url.scheme == "tel" || url.scheme == "mailto") return true;
  // Other schemes, e.g. about: or data:, stay in the window.
  if (url.scheme != "http" && url.scheme != "https") return false;
  const std::string host = url.host.value_or("");
  const auto site = deployment.site_hosts();
  if (std::find(site.begin(), site.end(), host) != site.end()) return false;
  return host != deployment.sign_in_host;
}

bool handle_navigation(const shell::App& app, const Deployment& deployment,
                       const shell::NavigationRequest& request) {
  if (!is_external_url(request.url, deployment)) return true;
  // Without a default handler, or mail and phone without the user's gesture,
  // the address is dropped.
  ignore(app.hand_off(request));
  // False cancels the navigation in the window, whether or not the hand-off succeeded.
  return false;
}

shell::NewWindowAnswer handle_new_window(const shell::App& app, const Deployment& deployment,
                                         const shell::NavigationRequest& request) {
  if (!is_external_url(request.url, deployment)) return shell::NewWindowAnswer::allow;
  ignore(app.hand_off(request));
  return shell::NewWindowAnswer::deny;
}

}  // namespace orvek
