#pragma once

#include <chrono>

#include "app/shell/shared_flag.h"
#include "platform/shell/app.h"

namespace orvek {

// Once per start: look for a signed newer version, fetch it, and offer to
// install it when no test is open.
void prompt_and_install_update(shell::App app, SharedFlag test_open_flag,
                               std::chrono::milliseconds test_poll);

}  // namespace orvek
