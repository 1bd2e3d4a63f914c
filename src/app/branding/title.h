#pragma once

#include <optional>
#include <string>

#include "platform/shell/app.h"

namespace orvek {

// Puts the saved title back on the main window at start.
void restore_saved_title(const shell::App& app);

}  // namespace orvek
