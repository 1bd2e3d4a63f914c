// A fixture for tests of what the program writes to its data folder and
// shows on its window: the main window alone (see main_window_only) and
// the data folder's content.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless_app.h"

namespace orvek::test {

class MainWindowFixture : public ::testing::Test {
 protected:
  explicit MainWindowFixture(Deployment deployment = test_deployment());
  // Without its last window the program ends, and the shell's state with it.
  ~MainWindowFixture() override;

  // The program's data folder.
  std::filesystem::path folder() const;
  // The names in it, sorted; none when it does not exist.
  std::vector<std::string> files() const;
  void write(const std::string& name, std::string_view text);
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes);

  // Posted window requests have run once these answer.
  std::optional<shell::Rgba> window_icon();
  std::vector<std::string> icon_calls() { return h.main_window_calls("icon:"); }

  HeadlessApp h;
};

}  // namespace orvek::test
