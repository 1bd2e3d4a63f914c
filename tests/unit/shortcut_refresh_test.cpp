/*
 * Runs refresh_shortcut_icons against MemoryStore, an in-memory ShortcutStore whose files map
 * holds FakeLink shortcuts. Its shared StoreLog records opens, successful saves, update and
 * association notices, and pass starts and ends. open_link wraps a stored FakeLink in a SavingLink
 * around a MemoryLink, which reads the stored file but stages icon changes until save. The tests
 * check which shortcuts count as pointing at the executable, when the icon is rewritten, which
 * folders are visited in what order, how failures reach stderr, and that a pass is ended only when
 * started.
 */
#include "app/branding/shortcut_refresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/os_error.h"
#include "common/windows_path.h"
#include "platform/shell/system.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

// The executable that shortcuts must target, the icon a job sets and an earlier icon, all in
// Windows form; name is the shortcut file looked for in each visited folder.
const std::string exe = R"(C:\Users\Ana\AppData\Local\Tolva\Veskel.exe)";
const std::string ico =
    R"(C:\Users\Ana\AppData\Local\com.tolvaorvek.veskel\app-icon-0123456789abcdef.ico)";
const std::string old_ico =
    R"(C:\Users\Ana\AppData\Local\com.tolvaorvek.veskel\app-icon-fedcba9876543210.ico)";
const std::string name = "Tolva ORVEK Veskel.lnk";

// A shortcut as the shell would store it, with failures to play back.
struct FakeLink {
  std::string target;
  std::string icon;
  int index = 0;
  // When set, open_link fails with this text after logging the open.
  std::optional<std::string> open_error;
  std::optional<std::string> get_path_error;
  // Makes get_icon_location fail with a message-less error code.
  bool icon_unreadable = false;
  // When set, save fails and the stored file keeps its earlier contents.
  std::optional<std::string> save_error;
};

// Everything the pass did to the store, in order.
struct StoreLog {
  std::vector<fs::path> opened;
  std::vector<fs::path> saved;
  std::vector<fs::path> updated;
  int association_changes = 0;
  // Counted separately from ends, so a test can see whether end_pass followed a failed start.
  int begins = 0;
  int ends = 0;
};

FakeLink shortcut_to(std::string target, std::string icon = "", int index = 0) {
  FakeLink link;
  link.target = std::move(target);
  link.icon = std::move(icon);
  link.index = index;
  return link;
}

// Pads the text with NULs up to wide_buffer_units, so the code under test has to stop at the first
// NUL rather than use the whole buffer.
std::u16string shell_buffer(const std::string& text) {
  std::u16string buffer = utf8_to_utf16(text);
  buffer.resize(wide_buffer_units, u'\0');
  return buffer;
}

// Reads come from the stored FakeLink, while set_icon_location changes only pending_, a copy taken
// when the link is made. save copies pending_ over the stored file in one step, so nothing changes
// unless a save succeeds.
class MemoryLink final : public ShellLink {
 public:
  explicit MemoryLink(FakeLink& file) : file_(file), pending_(file) {}
  Result<std::u16string> get_path() override {
    if (file_.get_path_error) return fail(*file_.get_path_error);
    return shell_buffer(file_.target);
  }
  Result<IconLocation> get_icon_location() override {
    if (file_.icon_unreadable) return fail(hresult_error_text("", 0x80004005));
    return IconLocation{shell_buffer(file_.icon), file_.index};
  }
  Result<void> set_icon_location(const fs::path& icon, int index) override {
    pending_.icon = path_to_text(icon);
    pending_.index = index;
    return {};
  }
  Result<void> save(const fs::path&) override {
    if (file_.save_error) return fail(*file_.save_error);
    file_ = pending_;
    return {};
  }

 private:
  FakeLink& file_;
  FakeLink pending_;
};

class MemoryStore final : public ShortcutStore {
 public:
  // The log is held by shared_ptr so that moving the store leaves it at the same address;
  // SavingLink keeps a plain reference to it.
  explicit MemoryStore(std::shared_ptr<StoreLog> log = std::make_shared<StoreLog>())
      : log_(std::move(log)) {}
  // Lets a test read the final files at the moment the owner drops the store.
  ~MemoryStore() override {
    if (on_destroy) on_destroy(*this);
  }
  // Declaring the move makes the store movable but no longer copyable, so store_with_folders can
  // return it by value despite the user-declared destructor.
  MemoryStore(MemoryStore&&) = default;

  std::map<KnownFolder, fs::path> known;
  std::vector<fs::path> folders;  // in listing order
  std::map<fs::path, FakeLink> files;
  // What begin_pass reports; false stands for a start that failed.
  bool com_started = true;
  std::function<void(MemoryStore&)> on_destroy;

  StoreLog& log() { return *log_; }

  bool begin_pass() override {
    ++log_->begins;
    return com_started;
  }
  void end_pass() override { ++log_->ends; }
  std::optional<fs::path> known_folder(KnownFolder folder) override {
    auto it = known.find(folder);
    if (it == known.end()) return std::nullopt;
    return it->second;
  }
  // Returns only direct children of folder, in the order of folders, so a folder two levels down
  // appears only under its own parent.
  std::vector<fs::path> real_subfolders(const fs::path& folder) override {
    std::vector<fs::path> out;
    for (const auto& f : folders) {
      if (f.parent_path() == folder) out.push_back(f);
    }
    return out;
  }
  bool exists_as_file(const fs::path& path) override { return files.contains(path); }
  // files.at throws for a path not in the map, so the pass must check exists_as_file before
  // opening.
  Result<std::unique_ptr<ShellLink>> open_link(const fs::path& path) override {
    log_->opened.push_back(path);
    FakeLink& file = files.at(path);
    if (file.open_error) return fail(*file.open_error);
    return std::unique_ptr<ShellLink>(std::make_unique<SavingLink>(file, path, *log_));
  }
  void notify_updated(const fs::path& path) override { log_->updated.push_back(path); }
  void notify_association_changed() override { ++log_->association_changes; }

 private:
  // Records successful saves in the log.
  class SavingLink final : public ShellLink {
   public:
    SavingLink(FakeLink& file, fs::path path, StoreLog& log)
        : link_(file), path_(std::move(path)), log_(log) {}
    Result<std::u16string> get_path() override { return link_.get_path(); }
    Result<IconLocation> get_icon_location() override { return link_.get_icon_location(); }
    Result<void> set_icon_location(const fs::path& icon, int index) override {
      return link_.set_icon_location(icon, index);
    }
    // Also checks that the link is saved back to the path it was opened from.
    Result<void> save(const fs::path& path) override {
      EXPECT_EQ(path, path_);
      auto saved = link_.save(path);
      if (saved) log_.saved.push_back(path);
      return saved;
    }

   private:
    MemoryLink link_;
    fs::path path_;
    StoreLog& log_;
  };

  std::shared_ptr<StoreLog> log_;
};

const fs::path desktop = "/users/ana/Desktop";
const fs::path programs = "/users/ana/Start Menu/Programs";
const fs::path roaming = "/users/ana/Roaming";
// Derived from the roaming app-data folder, so the taskbar is visited only when that folder is
// known.
const fs::path taskbar =
    roaming / "Microsoft" / "Internet Explorer" / "Quick Launch" / "User Pinned" / "TaskBar";

MemoryStore store_with_folders() {
  MemoryStore store;
  store.known = {{KnownFolder::desktop, desktop},
                 {KnownFolder::programs, programs},
                 {KnownFolder::roaming_app_data, roaming}};
  return store;
}

// No icon path means the job resets shortcuts to the executable's own icon.
ShortcutRefreshJob job_for(std::optional<std::string> ico_path) {
  ShortcutRefreshJob job{name, fs::path(exe), std::nullopt};
  if (ico_path) job.ico_path = fs::path(*ico_path);
  return job;
}

// An empty result means no shortcut was reported as failed.
std::string refresh_capturing_stderr(const ShortcutRefreshJob& job, ShortcutStore& store) {
  testing::internal::CaptureStderr();
  refresh_shortcut_icons(job, store);
  return testing::internal::GetCapturedStderr();
}

TEST(ShortcutRefreshTest, OwnShortcutIsRecognisedHoweverItsTargetIsWritten) {
  // The same target with forward slashes, with other letter case, or with the extended-length
  // prefix must still match the executable.
  for (const std::string& target :
       {exe, std::string("C:/Users/Ana/AppData/Local/Tolva/Veskel.exe"),
        std::string(R"(c:\USERS\ana\appdata\local\TOLVA\veskel.EXE)"), R"(\\?\)" + exe}) {
    MemoryStore store = store_with_folders();
    store.files[desktop / name] = shortcut_to(target);
    EXPECT_EQ(refresh_capturing_stderr(job_for(ico), store), "");
    const FakeLink& link = store.files[desktop / name];
    EXPECT_EQ(link.icon, ico) << target;
    EXPECT_EQ(link.index, 0);
    EXPECT_EQ(store.log().updated, std::vector<fs::path>{desktop / name});
    EXPECT_EQ(store.log().association_changes, 1);
  }
}

TEST(ShortcutRefreshTest, OtherProgramsShortcutsAreLeftAlone) {
  for (const std::string& target : {std::string(R"(C:\Windows\notepad.exe)"), std::string()}) {
    MemoryStore store = store_with_folders();
    store.files[desktop / name] = shortcut_to(target, old_ico, 3);
    EXPECT_EQ(refresh_capturing_stderr(job_for(ico), store), "");
    EXPECT_EQ(store.files[desktop / name].icon, old_ico);
    EXPECT_EQ(store.files[desktop / name].index, 3);
    EXPECT_TRUE(store.log().saved.empty());
    EXPECT_TRUE(store.log().updated.empty());
    EXPECT_EQ(store.log().association_changes, 0);
  }
}

// The job's icon path, the shortcut's stored icon and index, whether reading that icon fails,
// whether a save is expected, and the icon text afterwards.
struct IconCase {
  const char* what;
  std::optional<std::string> ico_path;  // none: reset to the built-in icon
  std::string icon;
  int index;
  bool icon_unreadable;
  bool saved;
  std::string icon_after;
};

TEST(ShortcutRefreshTest, SetsTheIconOnlyWhenItShowsAnotherOne) {
  // A reset leaves a shortcut alone when it has no icon, already shows the executable at index 0
  // however that path is spelled, or has an unreadable icon. Setting a picture skips only a
  // shortcut already showing that picture at index 0, and writes even when the current icon is
  // unreadable.
  const IconCase cases[] = {
      {"reset, no icon set", std::nullopt, "", 0, false, false, ""},
      {"reset, old picture", std::nullopt, old_ico, 0, false, true, exe},
      {"reset, other index on the exe", std::nullopt, exe, 3, false, true, exe},
      {"reset, exe spelled otherwise", std::nullopt, "c:/users/ana/appdata/local/tolva/veskel.exe",
       0, false, false, "c:/users/ana/appdata/local/tolva/veskel.exe"},
      {"reset, icon unreadable", std::nullopt, old_ico, 2, true, false, old_ico},
      {"picture, no icon set", ico, "", 0, false, true, ico},
      {"picture, already shown", ico, ico, 0, false, false, ico},
      {"picture, other index", ico, ico, 1, false, true, ico},
      {"picture, old picture", ico, old_ico, 0, false, true, ico},
      {"picture, exe icon", ico, exe, 0, false, true, ico},
      {"picture, icon unreadable", ico, ico, 4, true, true, ico},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store = store_with_folders();
    store.files[programs / name] = shortcut_to(exe, c.icon, c.index);
    store.files[programs / name].icon_unreadable = c.icon_unreadable;
    EXPECT_EQ(refresh_capturing_stderr(job_for(c.ico_path), store), "");
    const FakeLink& link = store.files[programs / name];
    EXPECT_EQ(link.icon, c.icon_after);
    EXPECT_EQ(link.index, c.saved ? 0 : c.index);
    EXPECT_EQ(store.log().saved.size(), c.saved ? 1u : 0u);
    EXPECT_EQ(store.log().updated.size(), c.saved ? 1u : 0u);
    EXPECT_EQ(store.log().association_changes, c.saved ? 1 : 0);
  }
}

TEST(ShortcutRefreshTest, VisitsDesktopProgramsItsSubfoldersAndTaskbarInOrder) {
  MemoryStore store = store_with_folders();
  const fs::path games = programs / "Games";
  const fs::path tolva = programs / "Tolva";
  const fs::path deeper = tolva / "Deeper";
  // The subfolders are listed out of name order, and one of them sits a level deeper.
  store.folders = {tolva, games, deeper};
  for (const fs::path& folder : {desktop, programs, games, tolva, deeper, taskbar}) {
    store.files[folder / name] = shortcut_to(exe);
  }
  store.files[programs / "Other.lnk"] = shortcut_to(exe);

  EXPECT_EQ(refresh_capturing_stderr(job_for(ico), store), "");
  // Subfolders come in listing order and the one two levels down is skipped. Other .lnk files are
  // ignored, and the taskbar comes last.
  const std::vector<fs::path> expected = {desktop / name, programs / name, tolva / name,
                                          games / name, taskbar / name};
  EXPECT_EQ(store.log().opened, expected);
  EXPECT_EQ(store.log().updated, expected);
  EXPECT_EQ(store.files[deeper / name].icon, "");
  EXPECT_EQ(store.files[programs / "Other.lnk"].icon, "");
  EXPECT_EQ(store.log().association_changes, 1);
}

TEST(ShortcutRefreshTest, MissingShortcutsAndFoldersAreSkipped) {
  MemoryStore store;
  // With only the roaming folder known, just the taskbar shortcut is opened, and a reset replaces
  // its old icon with the executable.
  store.known = {{KnownFolder::roaming_app_data, roaming}};
  store.files[taskbar / name] = shortcut_to(exe, old_ico);
  EXPECT_EQ(refresh_capturing_stderr(job_for(std::nullopt), store), "");
  EXPECT_EQ(store.log().opened, std::vector<fs::path>{taskbar / name});
  EXPECT_EQ(store.files[taskbar / name].icon, exe);

  // With the folders known but no shortcut present, nothing is opened and no association notice is
  // sent.
  MemoryStore nothing = store_with_folders();
  EXPECT_EQ(refresh_capturing_stderr(job_for(ico), nothing), "");
  EXPECT_TRUE(nothing.log().opened.empty());
  EXPECT_EQ(nothing.log().association_changes, 0);
}

TEST(ShortcutRefreshTest, ReportsEachFailedShortcutAndGoesOn) {
  MemoryStore store = store_with_folders();
  const fs::path sub = programs / "Tolva";
  store.folders = {sub};
  const std::string denied = hresult_error_text("Access is denied.", 0x80070005);
  for (const fs::path& folder : {desktop, programs, sub})
    store.files[folder / name] = shortcut_to(exe);
  store.files[desktop / name].open_error = denied;
  store.files[programs / name].get_path_error = hresult_error_text("", 0x80004005);
  store.files[sub / name].save_error = denied;
  store.files[taskbar / name] = shortcut_to(exe);

  // A failure at open, at reading the target or at save gives one "app icon: <path>: <error>"
  // line, and the pass goes on to update the taskbar shortcut.
  const std::string err = refresh_capturing_stderr(job_for(ico), store);
  EXPECT_EQ(err, "app icon: " + (desktop / name).string() +
                     ": Access is denied. (0x80070005)\n"
                     "app icon: " +
                     (programs / name).string() +
                     ": 0x80004005\n"
                     "app icon: " +
                     (sub / name).string() + ": Access is denied. (0x80070005)\n");
  EXPECT_EQ(store.files[taskbar / name].icon, ico);
  EXPECT_EQ(store.log().updated, std::vector<fs::path>{taskbar / name});
  EXPECT_EQ(store.log().association_changes, 1);
}

TEST(ShortcutRefreshTest, FormatsShellErrorCodes) {
  // The message comes first, with the code in parentheses as 0x and eight upper-case hex digits;
  // an empty message leaves only the code.
  EXPECT_EQ(hresult_error_text("Access is denied.", 0x80070005), "Access is denied. (0x80070005)");
  EXPECT_EQ(hresult_error_text("", 0x80004003), "0x80004003");
  EXPECT_EQ(hresult_error_text("x", 0xABCDEF), "x (0x00ABCDEF)");
}

TEST(ShortcutRefreshTest, EndsThePassOnlyWhenItsStartSucceeded) {
  for (const bool started : {true, false}) {
    MemoryStore store = store_with_folders();
    store.com_started = started;
    store.files[desktop / name] = shortcut_to(exe);
    refresh_shortcut_icons(job_for(ico), store);
    EXPECT_EQ(store.log().begins, 1);
    EXPECT_EQ(store.log().ends, started ? 1 : 0);
  }
}

// The shortcut is named after the product with ".lnk" added, and it must target the running
// executable to be updated.
TEST(ShortcutRefreshTest, SpawnedPassNamesTheShortcutAfterTheProductAndTargetsThisExecutable) {
  auto running = shell::current_executable_path();
  ASSERT_TRUE(running) << running.error();
  // Shared, so that the refresh thread may still be inside set_value when
  // the test goes on.
  auto done = std::make_shared<std::promise<std::map<fs::path, FakeLink>>>();
  auto after = done->get_future();
  const std::string target = path_to_text(*running);
  spawn_shortcut_icon_refresh("Tolva Test", fs::path(ico), [done, target] {
    auto store = std::make_unique<MemoryStore>();
    store->known = {{KnownFolder::desktop, desktop}};
    store->files[desktop / "Tolva Test.lnk"] = shortcut_to(target);
    // The refresh thread drops its store when the pass is over.
    store->on_destroy = [done](MemoryStore& s) { done->set_value(s.files); };
    return std::unique_ptr<ShortcutStore>(std::move(store));
  });
  // Waits for the promise that the store's on_destroy fulfils; the 30 seconds only bound a hung
  // thread.
  ASSERT_EQ(after.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(after.get().at(desktop / "Tolva Test.lnk").icon, ico);
}

TEST(ShortcutRefreshTest, PlatformStoreFindsNoShortcutsHere) {
#ifndef _WIN32
  // Off Windows the platform store knows none of the folders, so a pass there finds no shortcuts.
  auto store = make_platform_shortcut_store();
  EXPECT_FALSE(store->known_folder(KnownFolder::desktop));
  EXPECT_FALSE(store->known_folder(KnownFolder::programs));
  EXPECT_FALSE(store->known_folder(KnownFolder::roaming_app_data));
#else
  GTEST_SKIP() << "the Windows store is tested under Wine";
#endif
}

}  // namespace
}  // namespace orvek
