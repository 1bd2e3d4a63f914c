// Linux has no shell links: the known folders resolve to nothing, so a
// refresh pass finds no shortcut and touches nothing.
#include "platform/shell/shortcut_store.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

class NoShortcutStore final : public ShortcutStore {
 public:
  bool begin_pass() override { return false; }
  void end_pass() override {}
  std::optional<fs::path> known_folder(KnownFolder) override { return std::nullopt; }
  std::vector<fs::path> real_subfolders(const fs::path&) override { return {}; }
  bool exists_as_file(const fs::path&) override { return false; }
  Result<std::unique_ptr<ShellLink>> open_link(const fs::path&) override {
    return fail("shell links are a Windows feature");
  }
  void notify_updated(const fs::path&) override {}
  void notify_association_changed() override {}
};

}  // namespace

std::unique_ptr<ShortcutStore> make_platform_shortcut_store() {
  return std::make_unique<NoShortcutStore>();
}

}  // namespace orvek
