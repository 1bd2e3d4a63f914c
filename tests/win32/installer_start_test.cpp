// Starting an update installer through the shell: a stand-in installer
// (fake_installer.exe, built beside this test) writes down its command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include "common/windows_path.h"
#include "platform/shell/system.h"
#include "platform/win32/installer_start.h"
#include "platform/win32/wide_text.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

std::optional<std::wstring> read_utf16_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::wstring text(bytes.size() / 2, L'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

// What follows the program's own name on a command line.
std::wstring parameters_of(const std::wstring& command_line) {
  std::size_t end = 0;
  if (!command_line.empty() && command_line[0] == L'"') {
    end = command_line.find(L'"', 1);
    end = end == std::wstring::npos ? command_line.size() : end + 1;
  } else {
    end = command_line.find_first_of(L" \t");
    if (end == std::wstring::npos) end = command_line.size();
  }
  while (end < command_line.size() && (command_line[end] == L' ' || command_line[end] == L'\t')) {
    ++end;
  }
  return command_line.substr(end);
}

class InstallerStartTest : public testing::Test {
 protected:
  void SetUp() override {
    auto self = shell::current_executable_path();
    ASSERT_TRUE(self) << self.error();
    folder_ = fs::temp_directory_path() /
              ("Tolva ORVEK Veskel-0.1.6-updater-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
    // Named as the updater names a downloaded NSIS installer.
    installer_ = folder_ / "Tolva ORVEK Veskel-0.1.6-installer.exe";
    fs::copy_file(self->parent_path() / "fake_installer.exe", installer_,
                  fs::copy_options::overwrite_existing);
    output_ = folder_ / "command-line.txt";
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVEK_FAKE_INSTALLER_OUT", output_.c_str()));
  }

  void TearDown() override {
    SetEnvironmentVariableW(L"ORVEK_FAKE_INSTALLER_OUT", nullptr);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The installer's parameters as it received them.
  std::optional<std::wstring> start_and_wait(const std::string& parameters) {
    auto started = win32::start_installer_win32(installer_, parameters);
    EXPECT_TRUE(started) << started.error();
    if (!started) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto line = read_utf16_file(output_)) return parameters_of(*line);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the installer did not run";
    return std::nullopt;
  }

  fs::path folder_;
  fs::path installer_;
  fs::path output_;
};

TEST_F(InstallerStartTest, InstallerReceivesTheNsisParameters) {
  // The process arguments after the program path, quoted by the Windows
  // command-line rules with "/" also calling for quotes:
  //   --minimized                   -> as it is
  //   C:\Users\Ana Lopes\notes.txt  -> quoted for the space
  //   a/b                           -> quoted for the "/"
  //   say "hi"                      -> quotes escaped, then quoted
  //   x\"y                          -> backslash before a quote doubled
  //   back\slash\                   -> unquoted: trailing backslash kept
  //   dir\ with space\              -> quoted: trailing backslash doubled
  //   (empty)                       -> ""
  //   Ünïcødé                       -> as it is
  const std::string parameters =
      R"(/P /UPDATE /R /ARGS --minimized "C:\Users\Ana Lopes\notes.txt" "a/b" "say \"hi\"" )"
      R"(x\\\"y back\slash\ "dir\ with space\\" "" Ünïcødé)";
  EXPECT_EQ(start_and_wait(parameters), win32::to_wide(parameters));
}

TEST_F(InstallerStartTest, WithoutProcessArgumentsTheParametersEndWithArgs) {
  EXPECT_EQ(start_and_wait("/P /UPDATE /R /ARGS"), L"/P /UPDATE /R /ARGS");
}

TEST_F(InstallerStartTest, MissingInstallerIsAnOsError) {
  const auto started = win32::start_installer_win32(folder_ / "no such installer.exe", "/P");
  ASSERT_FALSE(started);
  EXPECT_TRUE(std::regex_match(started.error(), std::regex(R"(.+ \(os error [1-9][0-9]*\))")))
      << started.error();
}

// Puts an environment variable back as it was when the test ends.
class SavedVariable {
 public:
  explicit SavedVariable(const wchar_t* name) : name_(name) {
    wchar_t value[32768];
    const DWORD length = GetEnvironmentVariableW(name, value, 32768);
    if (length > 0 && length < 32768) value_ = std::wstring(value, length);
  }
  ~SavedVariable() { SetEnvironmentVariableW(name_, value_ ? value_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> value_;
};

TEST(MsiexecPathTest, FollowsSystemRoot) {
  const SavedVariable saved(L"SYSTEMROOT");
  ASSERT_TRUE(SetEnvironmentVariableW(L"SYSTEMROOT", L"D:\\Win"));
  EXPECT_EQ(win32::msiexec_path().wstring(), L"D:\\Win\\System32\\msiexec.exe");
  ASSERT_TRUE(SetEnvironmentVariableW(L"SYSTEMROOT", nullptr));
  EXPECT_EQ(win32::msiexec_path().wstring(), L"msiexec.exe");
  const wchar_t unpaired[] = {L'C', L':', static_cast<wchar_t>(0xD800), L'\0'};
  ASSERT_TRUE(SetEnvironmentVariableW(L"SYSTEMROOT", unpaired));
  EXPECT_EQ(win32::msiexec_path().wstring(), L"msiexec.exe");
}

// The updater asks the shell layer, which must give the same answer.
TEST(MsiexecPathTest, TheShellLayerGivesTheSamePath) {
  const SavedVariable saved(L"SYSTEMROOT");
  const wchar_t unpaired[] = {L'C', L':', static_cast<wchar_t>(0xD800), L'\0'};
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"D:\\Win", L"D:\\Win\\System32\\msiexec.exe"},
      {nullptr, L"msiexec.exe"},
      {unpaired, L"msiexec.exe"},
  };
  for (const auto& [root, expected] : cases) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"SYSTEMROOT", root));
    const auto path = shell::msiexec_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->wstring(), expected);
  }
}

}  // namespace
}  // namespace orvek
