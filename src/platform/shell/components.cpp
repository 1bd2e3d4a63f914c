#include "platform/shell/components.h"

#include <future>
#include <thread>

#include "platform/shell/app_state.h"

namespace orvek::shell {

Result<void> DialogComponent::setup(const App& app, const nlohmann::json*) {
  app_ = app;
  return {};
}

std::vector<StartupScript> DialogComponent::page_scripts() const { return {}; }

bool DialogComponent::handle_command(const App&, std::string_view, PageCall&) { return false; }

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
