#include "platform/shell/components.h"

#include <future>
#include <thread>

#include "platform/shell/app_state.h"

namespace orvek::shell {

Result<void> DialogComponent::setup(const App& app, const nlohmann::json*) {
  app_ = app;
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
  App app = *app_;
  ignore(app.loop().post([app, dialog, answer = std::move(answer)]() mutable {
    app.state().backend->show_message_dialog(
        dialog, [dialog, answer = std::move(answer)](DialogOutcome outcome) mutable {
          const bool confirmed = is_confirmed(dialog, outcome);
          std::thread([answer = std::move(answer), confirmed] { answer(confirmed); }).detach();
        });
  }));
}

Result<bool> DialogComponent::show_message_dialog_blocking(MessageDialog dialog) {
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
  if (config) {
    if (!config->is_object()) return fail("updater: the configuration entry is not an object");
    settings_ = *config;
  }
  return {};
}

}  // namespace orvek::shell
