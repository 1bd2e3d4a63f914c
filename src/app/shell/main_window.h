#pragma once

#include "app/config/deployment.h"
#include "app/shell/shared_flag.h"
#include "platform/shell/app.h"

namespace orvek {

// The setup hook: builds the hidden main window with its handlers and
// start-up script, then starts the background threads.
Result<void> setup_main_window(const shell::App& app, SharedFlag test_open_flag,
                               const Deployment& deployment);

}  // namespace orvek
