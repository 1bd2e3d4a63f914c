/*
 * Judges whether a dialog's outcome counts as confirmed, and delivers a page call's single answer.
 */
#include "platform/shell/dialog.h"

#include "platform/shell/page_call.h"

namespace orvek::shell {

bool is_confirmed(const MessageDialog& dialog, const DialogOutcome& outcome) {
  switch (outcome.kind) {
    case DialogOutcome::Kind::ok:
    case DialogOutcome::Kind::yes:
      return true;
    case DialogOutcome::Kind::custom:
      // A custom button confirms only when a confirm label is set and the button's text equals it.
      return dialog.ok_label && outcome.label == *dialog.ok_label;
    default:
      return false;
  }
}

void Responder::answer(bool ok, const nlohmann::json& value) const {
  if (!sink_ || !*sink_) return;
  // Emptying the shared sink before calling it turns any later answer, from this or any copied
  // Responder, into a no-op.
  auto sink = std::exchange(*sink_, nullptr);
  // Invalid UTF-8 in the value is replaced instead of making dump throw.
  sink(ok, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace orvek::shell
