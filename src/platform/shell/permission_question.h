// The question a backend asks the user when the program leaves a permission
// request to the web view and the web view has no prompt of its own.
#pragma once

#include <string>
#include <string_view>

#include "platform/shell/dialog.h"

namespace orvek::shell {

inline constexpr std::string_view kPermissionQuestionTitle = "Permission request";
inline constexpr std::string_view kAllowLabel = "Allow";
inline constexpr std::string_view kDenyLabel = "Deny";

// The origin to name for the page at `address`: scheme, host and port of a
// web address, the whole address otherwise, "This page" when there is none.
std::string requesting_origin(std::string_view address);

// "<origin> wants to <wish>." with "Allow" (confirm) and "Deny"; `wish` says
// what the page asks for, e.g. "use your microphone".
MessageDialog permission_question(std::string_view page_address, std::string_view wish);

}  // namespace orvek::shell
