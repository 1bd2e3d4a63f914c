// Which requested addresses may leave for the system's default handler of
// their scheme (browser, mail program, phone dialler).
#pragma once

#include "common/url.h"

namespace orvek::shell {

// A navigation or new-window request as the program's handlers get it.
struct NavigationRequest {
  Url url;
  // The user started the request: a click or the Enter key on a link; false
  // for what a script, a frame or a redirect does, inside a click handler too.
  bool user_started = false;
};

// Web addresses (http, https) may always be handed over. Any other scheme
// (mailto:, tel:, ...) starts a program on the user's computer, so only a
// request the user started may: a script or a frame on its own may not.
bool may_hand_off(const NavigationRequest& request);

}  // namespace orvek::shell
