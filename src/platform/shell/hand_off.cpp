/*
 * Lets http and https addresses leave at any time, and other schemes only with a user gesture.
 */
#include "platform/shell/hand_off.h"

namespace orvek::shell {

bool may_hand_off(const NavigationRequest& request) {
  const std::string& scheme = request.url.scheme;
  return scheme == "http" || scheme == "https" || request.user_gesture;
}

}  // namespace orvek::shell
