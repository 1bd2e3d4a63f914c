// Once per start: look for a signed newer version, fetch it, and offer to
// install it when no test is open.
#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "app/shell/shared_flag.h"
#include "platform/shell/app.h"
#include "platform/updater/updater.h"

namespace orvek {

// The update thread's body.
void prompt_and_install_update(shell::App app, SharedFlag test_open_flag,
                               std::chrono::milliseconds test_poll);

// What the program adds to the updater's settings: name, version, process
// arguments, clean-up, version rule, and the platform's installer start and
// msiexec path.
UpdaterAdditions program_update_additions(const shell::App& app);

// Build, check, download and verify; nothing on any failure.
std::optional<std::pair<AvailableUpdate, std::vector<std::uint8_t>>> fetch_update(
    const shell::App& app, const UpdaterAdditions& additions);

// The flow with the updater additions given (tests replace the installer
// start, the exit and the certificate roots).
void run_update_flow(const shell::App& app, const SharedFlag& test_open_flag,
                     std::chrono::milliseconds test_poll, const UpdaterAdditions& additions);

shell::MessageDialog update_question(const std::string& package_name, const std::string& version);

}  // namespace orvek
