// The two components the program registers: native message dialogs and the
// updater's settings.
#pragma once

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/shell/app.h"

namespace orvek::shell {

class DialogComponent final : public Component, public Dialogs {
 public:
  std::string_view name() const override { return "dialog"; }
  Result<void> setup(const App& app, const nlohmann::json* config) override;
  std::vector<StartupScript> page_scripts() const override;
  bool handle_command(const App& app, std::string_view command, PageCall& call) override;

  void show_message_dialog(MessageDialog dialog, std::function<void(bool)> answer) override;
  Result<bool> show_message_dialog_blocking(MessageDialog dialog) override;

 private:
  std::weak_ptr<AppState> state_;  // the state holds this component
};

// Holds the updater's configuration entry for the update flow.
class UpdaterComponent final : public Component {
 public:
  std::string_view name() const override { return "updater"; }
  Result<void> setup(const App& app, const nlohmann::json* config) override;
  bool handle_command(const App&, std::string_view, PageCall&) override { return false; }

  const nlohmann::json& settings() const { return settings_; }

 private:
  nlohmann::json settings_ = nlohmann::json::object();
};

}  // namespace orvek::shell
