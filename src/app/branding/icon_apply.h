// Making a PNG picture the application's icon, and putting the built-in icon
// back.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "common/result.h"
#include "platform/shell/app.h"

namespace orvek {

// Serialises every icon change of the process (the icon command and the
// restore at start), file writes included.
std::mutex& app_icon_lock();

// Validates and decodes the picture, writes the content-named ICO file (only
// when absent), with `save` also "app-icon.png" and the choice "logo", sets
// the window icon, refreshes the shortcuts and prunes older ICO files. Stops
// at the first failure; what ran before stays. The caller holds
// app_icon_lock().
Result<void> apply_app_icon_png(const shell::App& app, std::span<const std::uint8_t> png,
                                bool save);

// The default window icon back on the window and the shortcuts; with
// `forget` the saved picture goes and the choice becomes "default"; every
// ICO file is pruned. The caller holds app_icon_lock().
Result<void> reset_app_icon(const shell::App& app, bool forget);

}  // namespace orvek
