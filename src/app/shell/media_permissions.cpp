/*
 * Answers and pre-grants camera and microphone requests for https pages on the site's hosts; other
 * kinds and other pages get the web view's default.
 */
#include "app/shell/media_permissions.h"

#include <algorithm>

namespace orvek {

namespace {

bool is_site_page(const Result<Url>& url, const Deployment& deployment) {
  if (!url || url->scheme != "https" || !url->host) return false;
  const auto site = deployment.site_hosts();
  return std::find(site.begin(), site.end(), *url->host) != site.end();
}

}  // namespace

shell::PermissionAnswer decide_permission_request(const shell::Window& webview,
                                                  shell::PermissionKind kind,
                                                  const Deployment& deployment) {
  // The address is read first, whatever the kind.
  const auto url = webview.read_url();
  const bool media =
      kind == shell::PermissionKind::microphone || kind == shell::PermissionKind::camera;
  if (media && is_site_page(url, deployment)) return shell::PermissionAnswer::allow;
  return shell::PermissionAnswer::use_default;
}

void pregrant_media_permissions(const shell::Window& webview, const Deployment& deployment) {
  std::vector<std::string> origins;
  for (const auto& host : deployment.site_hosts()) origins.push_back("https://" + host);
  ignore(webview.pregrant_permissions(
      std::move(origins), {shell::PermissionKind::microphone, shell::PermissionKind::camera}));
}

}  // namespace orvek
