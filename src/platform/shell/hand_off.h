// Which requested addresses may leave for the system's default handler of
// their scheme (browser, mail program, phone dialler).
#pragma once

#include "common/url.h"

namespace orvek::shell {

// A navigation or new-window request as the program's handlers get it.
struct NavigationRequest {
  Url url;
  // The request carries the user's gesture: the user's click or key press,
  // or what the page does while handling it (a link, a script, a submitted
  // form). False for timers, scripts at load, a frame on its own, redirect
  // and refresh steps.
  bool user_gesture = false;
};

// Web addresses (http, https) may always be handed over. Any other scheme
// (mailto:, tel:, ...) starts a program on the user's computer, so only a
// request with the user's gesture may: nothing a page does on its own.
bool may_hand_off(const NavigationRequest& request);

}  // namespace orvek::shell
