/*
 * Sets up the main window alone through main_window_only and reads and writes files in the
 * program's data folder under the temporary data root.
 */
#include "main_window_fixture.h"

#include "common/files.h"

namespace orvek::test {

MainWindowFixture::MainWindowFixture(Deployment deployment)
    : h(main_window_only(std::move(deployment))) {}

MainWindowFixture::~MainWindowFixture() {
  // Destroying the last window ends the loop, so wait_for_exit returns once the shell has shut
  // down.
  h.with_main_window([](headless::HeadlessWindow& w) { w.destroy(); });
  h.wait_for_exit();
}

std::filesystem::path MainWindowFixture::folder() const {
  return h.data_root() / "com.tolvaorvek.veskel";
}

std::vector<std::string> MainWindowFixture::files() const { return listing(folder()); }

void MainWindowFixture::write(const std::string& name, std::string_view text) {
  // ASSERT_TRUE in a void helper returns from the helper on failure, so nothing is written into a
  // missing folder.
  ASSERT_TRUE(create_folders(folder()));
  ASSERT_TRUE(write_file_whole(folder() / name, text));
}

void MainWindowFixture::write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  ASSERT_TRUE(create_folders(folder()));
  ASSERT_TRUE(write_file_whole(folder() / name, bytes));
}

std::optional<shell::Rgba> MainWindowFixture::window_icon() {
  std::optional<shell::Rgba> icon;
  // The lambda runs on the loop thread and fills `icon` there; `icon` stays empty when the window
  // is gone.
  h.with_main_window([&](headless::HeadlessWindow& w) { icon = w.icon(); });
  return icon;
}

}  // namespace orvek::test
