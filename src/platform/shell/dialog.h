// Native message dialogs: what the program asks, what the backend answers.
#pragma once

#include <optional>
#include <string>

namespace orvek::shell {

enum class MessageKind { info, warning, error };

struct MessageDialog {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  std::optional<std::string> ok_label;      // confirm button
  std::optional<std::string> cancel_label;  // cancel button
};

// How a dialog ended, as the backend saw it.
struct DialogOutcome {
  enum class Kind { ok, yes, cancel, no, custom, failed } kind = Kind::failed;
  std::string label;  // the pressed button's text, for custom
};

// Confirmed: OK or Yes, or the custom button whose text is the confirm label.
bool is_confirmed(const MessageDialog& dialog, const DialogOutcome& outcome);

}  // namespace orvek::shell
