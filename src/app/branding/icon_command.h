// The page command `set_app_icon`.
#pragma once

#include <optional>
#include <string>

#include "platform/shell/app.h"

namespace orvek {

// Applies the site's picture (base64 PNG) as the application's icon, or puts
// the built-in icon back when `png` is absent. Failures go to standard error.
void set_app_icon(const shell::App& app, std::optional<std::string> png);

}  // namespace orvek
