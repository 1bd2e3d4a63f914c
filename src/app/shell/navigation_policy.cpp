#include "app/shell/navigation_policy.h"

namespace orvek {

bool is_external_url(const Url&, const Deployment&) { return false; }

bool handle_navigation(const shell::App&, const Deployment&, const Url&) { return true; }

shell::NewWindowAnswer handle_new_window(const shell::App&, const Deployment&, const Url&) {
  return shell::NewWindowAnswer::allow;
}

}  // namespace orvek
