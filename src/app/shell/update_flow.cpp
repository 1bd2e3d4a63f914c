/*
 * Checks for an update at start; when one is fetched, it waits until no test is open, asks the
 * user and installs. The updater component's settings choose the version rule. The program's
 * additions supply the process arguments, exit hook and installer starters. If an install fails
 * after the pre-exit clean-up, the main window is shown again.
 */
#include "app/shell/update_flow.h"

#include <thread>

#include "platform/shell/components.h"
#include "platform/shell/panic.h"
#include "platform/shell/system.h"

namespace orvek {

UpdaterAdditions program_update_additions(const shell::App& app) {
  const auto& package = app.context().package_info;
  UpdaterAdditions additions;
  additions.app_name = package.name;
  additions.current_version = to_string(package.version);
  additions.process_args = shell::current_process_arguments();
  additions.before_exit = [app] { app.clean_up_before_exit(); };
  additions.start_installer = shell::start_installer;
  additions.msiexec_path = shell::msiexec_path;
  additions.exit_process = shell::exit_process;
  return additions;
}

std::optional<std::pair<AvailableUpdate, std::vector<std::uint8_t>>> fetch_update(
    const shell::App& app, const UpdaterAdditions& additions) {
  // A missing updater component or unparsable settings ends the flow with no prompt.
  auto component = std::dynamic_pointer_cast<shell::UpdaterComponent>(app.component("updater"));
  if (!component) return std::nullopt;
  auto settings = parse_updater_settings(component->settings());
  if (!settings) return std::nullopt;
  UpdaterAdditions with_rule = additions;
  with_rule.version_rule =
      settings->allow_downgrades ? VersionRule(versions_differ) : VersionRule(is_newer_version);
  return fetch_update_core(*settings, with_rule);
}

shell::MessageDialog update_question(const std::string& package_name, const std::string& version) {
  shell::MessageDialog question;
  question.title = "Update ready";
  question.message =
      package_name + " " + version + " is ready. Restart now to update? It takes a few seconds.";
  question.kind = shell::MessageKind::info;
  question.ok_label = "Restart now";
  question.cancel_label = "Later";
  return question;
}

void run_update_flow(const shell::App& app, const SharedFlag& test_open_flag,
                     std::chrono::milliseconds test_poll, const UpdaterAdditions& additions) {
  auto fetched = fetch_update(app, additions);
  if (!fetched) return;
  auto& [update, bytes] = *fetched;

  while (test_open_flag->load()) std::this_thread::sleep_for(test_poll);

  auto confirmed = app.dialogs().show_message_dialog_blocking(
      update_question(app.context().package_info.name, update.version));
  // A failed dialog, a "Later" answer, or a test opened while the question was showing each skip
  // the install.
  if (!confirmed || !*confirmed || test_open_flag->load()) return;

  auto installed = install_update(update, bytes);
  // The clean-up hid the windows but the installer did not start: bring the
  // main window back rather than leave an invisible process behind.
  if (!installed && installed.error().after_before_exit) {
    if (auto window = app.main_webview_window()) {
      ignore(window->show());
      ignore(window->focus());
    }
  }
}

void prompt_and_install_update(shell::App app, SharedFlag test_open_flag,
                               std::chrono::milliseconds test_poll) {
  // Thread body started by setup_main_window.
  run_update_flow(app, test_open_flag, test_poll, program_update_additions(app));
}

}  // namespace orvek
