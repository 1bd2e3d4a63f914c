// The shortcut icon refresh on real .lnk files, made and read back through
// the shell's own link objects.
#include <windows.h>  // before any other Windows header

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/branding/shortcut_refresh.h"
#include "common/windows_path.h"
#include "platform/shell/system.h"
#include "platform/win32/handles.h"
#include "platform/win32/known_folder.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using win32::com_ptr;

// What a shortcut holds once read back. The default value, with empty strings and index 0, is also
// what read_shortcut returns when loading fails.
struct LinkState {
  std::wstring target;
  std::wstring icon;
  int index = 0;
};

// Sets the icon location only for a non-empty icon, so a shortcut saved with the defaults has none
// at all. The ASSERT macros return from this void function on the first failure, so no file is
// written after a failed step.
void save_shortcut(const fs::path& at, const fs::path& target, const std::wstring& icon = L"",
                   int index = 0) {
  com_ptr<IShellLinkW> link;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IShellLinkW, link.put_void()));
  ASSERT_HRESULT_SUCCEEDED(link->SetPath(target.c_str()));
  if (!icon.empty()) {
    ASSERT_HRESULT_SUCCEEDED(link->SetIconLocation(icon.c_str(), index));
  }
  com_ptr<IPersistFile> file;
  ASSERT_HRESULT_SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void()));
  ASSERT_HRESULT_SUCCEEDED(file->Save(at.c_str(), TRUE));
}

// Any failed step gives nullopt instead of a test failure, so a caller polling a file that is
// still being written can simply try again.
std::optional<LinkState> load_shortcut(const fs::path& at) {
  com_ptr<IShellLinkW> link;
  com_ptr<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.put_void())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) ||
      FAILED(file->Load(at.c_str(), STGM_READ))) {
    return std::nullopt;
  }
  LinkState state;
  // One buffer of 1024 wide characters serves both reads. It is zeroed between them so the icon
  // read cannot show characters left over from the target.
  std::array<wchar_t, 1024> buffer{};
  if (FAILED(link->GetPath(buffer.data(), 1024, nullptr, 0))) return std::nullopt;
  state.target = buffer.data();
  buffer.fill(L'\0');
  if (FAILED(link->GetIconLocation(buffer.data(), 1024, &state.index))) return std::nullopt;
  state.icon = buffer.data();
  return state;
}

// Records a non-fatal failure naming the file, then returns an empty LinkState so the caller's own
// comparisons still run and report.
LinkState read_shortcut(const fs::path& at) {
  auto state = load_shortcut(at);
  EXPECT_TRUE(state.has_value()) << at.string();
  return state.value_or(LinkState{});
}

// Returns an empty path, with a failed expectation, when the folder cannot be found.
fs::path known(REFKNOWNFOLDERID id) {
  auto folder = win32::known_folder_path(id);
  EXPECT_TRUE(folder.has_value());
  return folder.value_or(fs::path());
}

// Real shortcuts in the prefix's Desktop, Start menu and taskbar folders,
// named after a product of this test's own, removed afterwards.
class ShortcutLinksTest : public testing::Test {
 protected:
  // The apartment member is entered before SetUp runs. The product name comes from the test's
  // name, so each test works on shortcuts and folders of its own.
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(apartment_.result());
    auto running = shell::current_executable_path();
    ASSERT_TRUE(running) << running.error();
    exe_ = *running;

    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    product_ = std::string("Tolva Wine ") + info->name();
    name_ = path_from_text(product_ + ".lnk");

    desktop_ = known(FOLDERID_Desktop);
    programs_ = known(FOLDERID_Programs);
    taskbar_ = known(FOLDERID_RoamingAppData) / "Microsoft" / "Internet Explorer" / "Quick Launch" /
               "User Pinned" / "TaskBar";
    subfolder_ = programs_ / path_from_text(product_ + " Folder");
    deeper_ = subfolder_ / "Deeper";
    other_folder_ = programs_ / path_from_text(product_ + " Other");
    data_ = fs::temp_directory_path() / path_from_text(product_ + " Data");
    // create_directories on deeper_ also makes subfolder_ and, if needed, programs_.
    for (const fs::path& folder : {desktop_, taskbar_, deeper_, other_folder_, data_}) {
      fs::create_directories(folder);
    }
    ico_ = data_ / "app-icon-0123456789abcdef.ico";
    old_ico_ = data_ / "app-icon-fedcba9876543210.ico";
    // Each icon file holds three bytes; the tests compare the paths recorded in shortcuts, not
    // what the files contain.
    for (const fs::path& file : {ico_, old_ico_}) std::ofstream(file) << "ico";
  }

  // Removes only this test's shortcut from the shared folders, but its own folders completely.
  // Errors are ignored, so a file that was never made does not fail teardown.
  void TearDown() override {
    std::error_code ignored;
    for (const fs::path& folder : {desktop_, programs_, taskbar_})
      fs::remove(folder / name_, ignored);
    for (const fs::path& folder : {subfolder_, other_folder_, data_})
      fs::remove_all(folder, ignored);
  }

  // One pass on a thread of its own, as the program runs it.
  std::string refresh(const std::optional<fs::path>& ico) {
    // An empty icon asks the pass to point shortcuts back at the executable, as the reset test
    // shows. Whatever the pass writes to stderr is returned, and an empty string means no errors.
    const ShortcutRefreshJob job{product_ + ".lnk", exe_, ico};
    testing::internal::CaptureStderr();
    // The lambda holds job by reference; join() returns before job leaves scope.
    std::thread([&job] {
      auto store = make_platform_shortcut_store();
      refresh_shortcut_icons(job, *store);
    }).join();
    return testing::internal::GetCapturedStderr();
  }

  win32::com_apartment apartment_;
  fs::path exe_;
  std::string product_;
  fs::path name_;
  fs::path desktop_, programs_, taskbar_, subfolder_, deeper_, other_folder_, data_;
  fs::path ico_, old_ico_;
  const fs::path notepad_ = L"C:\\windows\\notepad.exe";
};

// Same name alone does not select a shortcut. The one in other_folder_, one level below Programs
// like subfolder_, has a different target and keeps its icon at index 2. The one in deeper_, two
// levels down, is not changed either.
TEST_F(ShortcutLinksTest, PictureReachesOurShortcutsOnly) {
  const std::vector<fs::path> ours = {desktop_ / name_, programs_ / name_, subfolder_ / name_,
                                      taskbar_ / name_};
  for (const fs::path& at : ours) save_shortcut(at, exe_);
  save_shortcut(deeper_ / name_, exe_);
  save_shortcut(other_folder_ / name_, notepad_, notepad_.wstring(), 2);

  EXPECT_EQ(refresh(ico_), "");

  for (const fs::path& at : ours) {
    const LinkState link = read_shortcut(at);
    EXPECT_EQ(link.icon, ico_.wstring()) << at.string();
    EXPECT_EQ(link.index, 0) << at.string();
    // Only the icon changes; the target still matches the executable by Windows path rules.
    EXPECT_TRUE(same_windows_path(path_to_text(link.target), path_to_text(exe_)));
  }
  EXPECT_EQ(read_shortcut(deeper_ / name_).icon, L"");  // two levels down: not visited
  const LinkState other = read_shortcut(other_folder_ / name_);
  EXPECT_EQ(other.icon, notepad_.wstring());
  EXPECT_EQ(other.index, 2);
}

// With no icon file, shortcuts showing another icon, or the executable's at index 3, are set back
// to the executable at index 0.
TEST_F(ShortcutLinksTest, ResetPointsChangedShortcutsBackAtTheExecutable) {
  save_shortcut(desktop_ / name_, exe_, old_ico_.wstring(), 0);
  save_shortcut(programs_ / name_, exe_, exe_.wstring(), 3);
  save_shortcut(taskbar_ / name_, exe_);
  const auto untouched_since = fs::last_write_time(taskbar_ / name_);

  EXPECT_EQ(refresh(std::nullopt), "");

  for (const fs::path& at : {desktop_ / name_, programs_ / name_}) {
    const LinkState link = read_shortcut(at);
    EXPECT_EQ(link.icon, exe_.wstring()) << at.string();
    EXPECT_EQ(link.index, 0) << at.string();
  }
  // No icon set: it already shows the executable's, and is not saved again.
  EXPECT_EQ(read_shortcut(taskbar_ / name_).icon, L"");
  // An equal write time shows the file was not rewritten.
  EXPECT_EQ(fs::last_write_time(taskbar_ / name_), untouched_since);
}

// real_subfolders must list other_folder_ when reached directly, but not through the directory
// symbolic link made under Programs.
TEST_F(ShortcutLinksTest, LinkedFoldersUnderProgramsAreNotEntered) {
  const fs::path linked = programs_ / path_from_text(product_ + " Linked");
  // Wine 8 answers success without making the link.
  if (!CreateSymbolicLinkW(linked.c_str(), other_folder_.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      GetFileAttributesW(linked.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no directory symbolic links here";
  }
  save_shortcut(other_folder_ / name_, exe_);
  const auto folders = make_platform_shortcut_store()->real_subfolders(programs_);
  // Removed here because TearDown does not know this path. Removing a directory link leaves its
  // target in place.
  fs::remove(linked);
  EXPECT_NE(std::find(folders.begin(), folders.end(), other_folder_), folders.end());
  EXPECT_EQ(std::find(folders.begin(), folders.end(), linked), folders.end());
}

// A file that is not a shell link should give one stderr line: "app icon: ", the path, ": ", then
// either a message with its code in eight uppercase hex digits in brackets, or the bare code.
TEST_F(ShortcutLinksTest, UnreadableShortcutGetsOneErrorLine) {
  std::ofstream(desktop_ / name_, std::ios::binary) << "not a shell link";
  save_shortcut(programs_ / name_, exe_);

  const std::string err = refresh(ico_);

  const std::string expected_start = "app icon: " + path_to_text(desktop_ / name_) + ": ";
  ASSERT_EQ(err.substr(0, expected_start.size()), expected_start) << err;
  EXPECT_TRUE(std::regex_match(err.substr(expected_start.size()),
                               std::regex(R"((.+ \(0x[0-9A-F]{8}\)|0x[0-9A-F]{8})\n)")))
      << err;
  EXPECT_EQ(read_shortcut(programs_ / name_).icon, ico_.wstring());  // the pass went on
}

// The spawned pass takes the product name without ".lnk" and looks for the running program's
// shortcuts.
TEST_F(ShortcutLinksTest, SpawnedRefreshFindsTheShortcutsOfTheRunningProgram) {
  save_shortcut(desktop_ / name_, exe_);
  spawn_shortcut_icon_refresh(product_, ico_);
  // The thread is detached: watch the shortcut instead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto shows_ico = [&] {
    const auto link = load_shortcut(desktop_ / name_);  // may be half written right now
    return link && link->icon == ico_.wstring();
  };
  // Polls every 50 ms for up to 30 seconds; a load that fails counts as not yet.
  while (!shows_ico() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(read_shortcut(desktop_ / name_).icon, ico_.wstring());
}

}  // namespace
}  // namespace orvek
