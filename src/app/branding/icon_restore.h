#pragma once

#include "platform/shell/app.h"

namespace orvek {

// Applies the stored icon choice again at start (its own thread).
void restore_app_icon_at_start(shell::App app);

// Deletes the temporaries of branding writes that an earlier run left half
// done. The setup hook calls it before the restore starts and before any page
// command can arrive, so no write of this process is under way; it holds
// app_icon_lock all the same, as every other writer of the icon files does.
void clear_interrupted_branding_writes(const shell::App& app);

}  // namespace orvek
