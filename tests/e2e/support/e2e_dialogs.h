// The program's message dialogs as a test sees and answers them.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "e2e_program.h"

namespace orvek::e2e {

// What the open message dialogs look like: how many, and the last one's
// title, text, buttons and kind.
struct Question {
  int open = 0;
  std::string title, text, confirm, cancel;
  GtkMessageType type = GTK_MESSAGE_OTHER;
};

Question read_question(Driver& d);
bool question_open(Driver& d);
// Presses the open question's button showing `label`; false when none does.
bool press(Driver& d, const std::string& label);
// Closes the open question with its own close box.
void dismiss(Driver& d);

}  // namespace orvek::e2e
