/*
 * Reads and answers the program's visible GTK message dialogs from the driver thread. Each public
 * call hands its work to Driver::on_loop, so GTK is touched only on its own thread, and
 * find_question picks the dialog to act on. When several dialogs are open, the last visible one in
 * the toplevel list is the one that is read, pressed or closed.
 */
#include "e2e_dialogs.h"

namespace orvek::e2e {

namespace {

// Counts every visible message dialog into count when one is given. Returns the last such dialog
// in list order, or null when none is visible.
GtkDialog* find_question(int* count = nullptr) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  int open = 0;
  for (GList* l = toplevels; l; l = l->next) {
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      ++open;
      found = GTK_DIALOG(l->data);
    }
  }
  g_list_free(toplevels);
  if (count) *count = open;
  return found;
}

std::string button_label(GtkDialog* dialog, GtkResponseType response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  const char* label =
      button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

}  // namespace

Question read_question(Driver& d) {
  Question q;
  d.on_loop([&] {
    GtkDialog* dialog = find_question(&q.open);
    if (!dialog) return;
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    q.title = title ? title : "";
    gchar* text = nullptr;
    // Both properties are read in one call. The text comes back as a newly allocated copy, which
    // is freed just below.
    g_object_get(dialog, "text", &text, "message-type", &q.type, nullptr);
    q.text = text ? text : "";
    g_free(text);
    q.confirm = button_label(dialog, GTK_RESPONSE_OK);
    q.cancel = button_label(dialog, GTK_RESPONSE_CANCEL);
  });
  return q;
}

bool question_open(Driver& d) { return read_question(d).open > 0; }

bool press(Driver& d, const std::string& label) {
  bool pressed = false;
  d.on_loop([&] {
    GtkDialog* dialog = find_question();
    if (!dialog) return;
    // Only the OK and Cancel responses are tried, so a button bound to any other response is never
    // pressed.
    for (GtkResponseType response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}) {
      GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
      if (button && button_label(dialog, response) == label) {
        gtk_dialog_response(dialog, gtk_dialog_get_response_for_widget(dialog, button));
        pressed = true;
        return;
      }
    }
  });
  return pressed;
}

void dismiss(Driver& d) {
  d.on_loop([] {
    if (GtkDialog* dialog = find_question()) gtk_window_close(GTK_WINDOW(dialog));
  });
}

}  // namespace orvek::e2e
