// The site's window title: the page command, its cleaner, and the restore of
// the saved title at start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/shell/app.h"

namespace orvek {

// Scalar values a clean title keeps at most, counted before the trim.
inline constexpr std::size_t kTitleMaxCharacters = 60;

// Drops control characters (Cc), keeps the first 60 of the rest and trims
// Unicode White_Space at both ends; nothing when no text or nothing is left.
std::optional<std::string> clean_window_title(const std::optional<std::string>& title);

// Sets the title of the window "main" when it exists; posted to the loop from
// other threads, in order.
void set_main_window_title(const shell::App& app, const std::string& title);

// The page command `set_app_title` (edition build only): a usable title goes
// on the window and into "app-title.txt"; otherwise the configured title comes
// back and the file goes. Reports nothing.
void set_app_title(const shell::App& app, std::optional<std::string> title);

// Puts the saved title back on the main window at start; every failure leaves
// the title as it is.
void restore_saved_title(const shell::App& app);

}  // namespace orvek
