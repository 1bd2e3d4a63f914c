#include "platform/shell/components.h"

#include <future>
#include <system_error>
#include <thread>

#include "platform/shell/app_state.h"
#include "platform/shell/panic.h"
#include "platform/updater/http_get.h"

namespace orvek::shell {

Result<void> DialogComponent::setup(const App& app, const nlohmann::json*) {
  state_ = app.weak_state();
  return {};
}

// Replaces the page's alert and confirm with the dialog commands. Every frame
// gets it, so no frame shows the web view's own dialogs; a frame has no
// bridge (it lives in the top frame only), so there the calls are refused
// on the spot as the shell would refuse them.
std::vector<StartupScript> DialogComponent::page_scripts() const {
  static constexpr const char* kScript = R"js((function () {
  "use strict";
  function send(cmd, message) {
    const bridge = window.__ORVEK_BRIDGE__;
    if (!bridge) return Promise.reject("Command " + cmd + " not allowed by ACL");
    return bridge.invoke(cmd, { message: message });
  }
  window.alert = function alert(message) {
    send("plugin:dialog|message", message.toString());
  };
  window.confirm = async function confirm(message) {
    return send("plugin:dialog|confirm", message.toString());
  };
})();)js";
  return {{kScript, false}};
}

bool DialogComponent::handle_command(const App& app, std::string_view command, PageCall& call) {
  if (command != "message" && command != "confirm") return false;
  MessageDialog dialog;
  dialog.title = app.context().config.product_name.value_or("");
  if (const auto* args = std::get_if<nlohmann::json>(&call.arguments); args && args->is_object()) {
    if (auto it = args->find("message"); it != args->end() && it->is_string()) {
      dialog.message = it->get<std::string>();
    }
  }
  if (command == "message") {
    show_message_dialog(std::move(dialog), [](bool) {});
    call.responder.resolve(nullptr);
    return true;
  }
  dialog.ok_label = "OK";
  dialog.cancel_label = "Cancel";
  show_message_dialog(std::move(dialog), [responder = call.responder](bool confirmed) {
    responder.resolve(confirmed);
  });
  return true;
}

void DialogComponent::show_message_dialog(MessageDialog dialog, std::function<void(bool)> answer) {
  auto state = state_.lock();
  if (!state) return;
  App app(state);
  // Shown by the loop thread; the answer goes to a worker thread so that
  // callers may block or post back to the loop. A request the loop drops
  // takes `answer` with it unrun.
  ignore(app.loop().post([app, dialog, answer = std::move(answer)]() mutable {
    app.state().backend->show_message_dialog(
        dialog, [dialog, answer = std::move(answer)](DialogOutcome outcome) mutable {
          const bool confirmed = is_confirmed(dialog, outcome);
          try {
            std::thread([answer = std::move(answer), confirmed] { answer(confirmed); }).detach();
          } catch (const std::system_error&) {
            fatal_error("failed to spawn thread");
          }
        });
  }));
}

Result<bool> DialogComponent::show_message_dialog_blocking(MessageDialog dialog) {
  // The loop thread shows the dialog, so it must not be the one waiting.
  auto state = state_.lock();
  if (!state) return fail("the application has ended");
  if (state->loop->is_loop_thread()) return fail("cannot wait for a dialog on the event loop");
  state.reset();
  auto promise = std::make_shared<std::promise<bool>>();
  auto answer = promise->get_future();
  show_message_dialog(std::move(dialog),
                      [promise](bool confirmed) { promise->set_value(confirmed); });
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return fail("the dialog was dropped unanswered");
  }
}

Result<void> UpdaterComponent::setup(const App&, const nlohmann::json* config) {
  init_http_client();
  if (config) {
    if (!config->is_object()) return fail("updater: the configuration entry is not an object");
    settings_ = *config;
  }
  return {};
}

}  // namespace orvek::shell
