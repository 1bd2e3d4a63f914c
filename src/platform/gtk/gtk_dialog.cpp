/*
 * Builds a modal GTK message dialog from a shell::MessageDialog and reports which button ended it.
 * show_message_dialog attaches a heap DialogAnswer, holding the dialog and the callback, to the
 * "response" signal. on_dialog_response maps the GTK response to an outcome, destroys the widget,
 * which frees the DialogAnswer, and only after that runs the callback from a local copy.
 */
#include "platform/gtk/gtk_dialog.h"

#include <utility>

namespace orvek::gtk {

namespace {

// Kinds other than warning and error show as information.
GtkMessageType message_type(shell::MessageKind kind) {
  switch (kind) {
    case shell::MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case shell::MessageKind::error:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_INFO;
  }
}

struct DialogAnswer {
  shell::MessageDialog dialog;
  std::function<void(shell::DialogOutcome)> done;
};

// Freed with the dialog's signal handler: a dialog destroyed unanswered
// drops `done` unrun.
void free_dialog_answer(gpointer data, GClosure*) { delete static_cast<DialogAnswer*>(data); }

void on_dialog_response(GtkDialog* widget, gint response, gpointer data) {
  auto* answer = static_cast<DialogAnswer*>(data);
  if (!answer->done) return;
  shell::DialogOutcome outcome;
  switch (response) {
    case GTK_RESPONSE_OK:
      // Custom when a label was given, so a caller can tell its own label from the default:
      // ok_label "Save" gives custom with label "Save"; no ok_label gives ok with "".
      outcome.kind = answer->dialog.ok_label ? shell::DialogOutcome::Kind::custom
                                             : shell::DialogOutcome::Kind::ok;
      outcome.label = answer->dialog.ok_label.value_or("");
      break;
    case GTK_RESPONSE_CANCEL:
      outcome.kind = answer->dialog.cancel_label ? shell::DialogOutcome::Kind::custom
                                                 : shell::DialogOutcome::Kind::cancel;
      outcome.label = answer->dialog.cancel_label.value_or("");
      break;
    default:  // Escape, the close box
      outcome.kind = shell::DialogOutcome::Kind::cancel;
  }
  // Moved out so the callback outlives the DialogAnswer that the destroy frees, and cleared so a
  // second response returns early at the check above.
  auto done = std::exchange(answer->done, nullptr);
  gtk_widget_destroy(GTK_WIDGET(widget));  // `answer` goes with the handler
  done(std::move(outcome));
}

// A button showing `label` as it is (no mnemonic underscores).
void add_button(GtkWidget* dialog, const std::string& label, GtkResponseType response) {
  GtkWidget* button = gtk_button_new_with_label(label.c_str());
  gtk_widget_set_can_default(button, TRUE);
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const shell::MessageDialog& dialog,
                         std::function<void(shell::DialogOutcome)> done) {
  // No screen to show it on, or no dialog made: the question failed.
  GtkWidget* widget = nullptr;
  // No dialog is attempted without a default screen; widget stays null and the failed outcome
  // follows.
  if (gdk_screen_get_default()) {
    widget = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(dialog.kind),
                                    GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
  }
  if (!widget) {
    done({shell::DialogOutcome::Kind::failed, {}});
    return;
  }
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  // A question about a window goes with it, unanswered.
  if (parent) gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
  // The cancel button is added first, so it sits before OK.
  if (dialog.cancel_label) add_button(widget, *dialog.cancel_label, GTK_RESPONSE_CANCEL);
  add_button(widget, dialog.ok_label.value_or("OK"), GTK_RESPONSE_OK);
  // The destroy notifier ties the DialogAnswer's lifetime to this handler.
  g_signal_connect_data(widget, "response", G_CALLBACK(on_dialog_response),
                        new DialogAnswer{dialog, std::move(done)}, free_dialog_answer,
                        GConnectFlags{});
  gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
  gtk_widget_show_all(widget);
}

}  // namespace orvek::gtk
