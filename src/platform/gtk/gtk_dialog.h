// Native message dialogs with the labels the program asks for.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/shell/dialog.h"

namespace orvek::gtk {

// Shows `dialog` (on `parent`, or on its own when null) and returns at once;
// `done` runs once on the loop thread with how it ended, or at once with a
// failed outcome when there is no screen to show it on.
void show_message_dialog(GtkWindow* parent, const shell::MessageDialog& dialog,
                         std::function<void(shell::DialogOutcome)> done);

}  // namespace orvek::gtk
