#pragma once

#include "platform/shell/app.h"

namespace orvek {

// Applies the stored icon choice again at start (its own thread).
void restore_app_icon_at_start(shell::App app);

}  // namespace orvek
