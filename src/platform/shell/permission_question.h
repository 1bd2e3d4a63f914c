// The question a backend asks the user when the program leaves a permission
// request to the web view and the web view has no prompt of its own.
#pragma once

#include <string>
#include <string_view>

#include "platform/shell/dialog.h"
#include "platform/shell/window.h"

namespace orvek::shell {

inline constexpr std::string_view kPermissionQuestionTitle = "Permission request";
inline constexpr std::string_view kAllowLabel = "Allow";
inline constexpr std::string_view kDenyLabel = "Deny";

// What a page's permission request asks for, as a backend reads it from its
// web view; the program's kind and the question's words both follow from it.
enum class PermissionWish {
  microphone,
  camera,
  microphone_and_camera,
  screen,
  location,
  notifications,
  clipboard,
  device_list,
  pointer_lock,
  protected_media,
  cookies_elsewhere,
  unknown,
};

// The kind the program's permission handler is asked about. A request for
// both the microphone and the camera counts as the microphone; screen
// sharing is neither.
PermissionKind permission_kind(PermissionWish wish);

// What the page wants to do, for the question: "use your microphone".
std::string_view wish_text(PermissionWish wish);

// The origin to name for the page at `address`: scheme, host and port of a
// web address, the whole address otherwise, "This page" when there is none.
std::string requesting_origin(std::string_view address);

// "<origin> wants to <wish>." with "Allow" (confirm) and "Deny"; `wish` says
// what the page asks for, e.g. "use your microphone".
MessageDialog permission_question(std::string_view page_address, std::string_view wish);

}  // namespace orvek::shell
