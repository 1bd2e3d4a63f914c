/*
 * Tests the Windows system helpers one at a time: random bytes, the local app data and shortcut
 * known folders, this program's own path and arguments, and the text built from OS and COM error
 * codes. Each test calls a helper directly and checks its result against the system or gtest's own
 * record, with no shared state between tests.
 */
#include <windows.h>  // before any other Windows header

#include <oleauto.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/shell/system.h"
#include "platform/win32/error_text.h"
#include "platform/win32/handles.h"
#include "platform/win32/known_folder.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

// Two 16-byte draws match only by chance, one in 2^128. A request for zero bytes must still
// succeed, with an empty result.
TEST(Win32SystemTest, RandomBytesDifferFromCallToCall) {
  auto first = shell::system_random_bytes(16);
  auto second = shell::system_random_bytes(16);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(first->size(), 16u);
  EXPECT_NE(*first, *second);
  auto none = shell::system_random_bytes(0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// The folder must equal the shell's known folder, exist, and be named "Local".
TEST(Win32SystemTest, LocalAppDataIsTheKnownFolder) {
  auto folder = shell::local_app_data_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, win32::known_folder_path(FOLDERID_LocalAppData));
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_EQ(folder->filename(), "Local");
}

TEST(Win32SystemTest, KnownFoldersOfTheShortcutsExist) {
  for (const KNOWNFOLDERID* id :
       {&FOLDERID_Desktop, &FOLDERID_Programs, &FOLDERID_RoamingAppData}) {
    const auto folder = win32::known_folder_path(*id);
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->is_absolute()) << folder->string();
  }
}

TEST(Win32SystemTest, ExecutablePathIsThisProgram) {
  auto path = shell::current_executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path->filename(), "system_test.exe");
  EXPECT_TRUE(fs::is_regular_file(*path));
}

// The count must match gtest's argv. For the first argument only the file name is compared; the
// rest must match exactly.
TEST(Win32SystemTest, ProcessArgumentsStartWithTheProgram) {
  const auto arguments = shell::current_process_arguments();
  const std::vector<std::string> expected = testing::internal::GetArgvs();
  ASSERT_EQ(arguments.size(), expected.size());
  EXPECT_EQ(fs::path(arguments[0]).filename(), "system_test.exe");
  for (std::size_t i = 1; i < arguments.size(); ++i) EXPECT_EQ(arguments[i], expected[i]);
}

// ERROR_FILE_NOT_FOUND is 2. The pattern requires message text ending in a non-space character,
// then the code in brackets.
TEST(Win32SystemTest, OsErrorTextHasMessageAndCode) {
  EXPECT_TRUE(std::regex_match(win32::os_error_text(ERROR_FILE_NOT_FOUND),
                               std::regex(R"(.*\S \(os error 2\))")))
      << win32::os_error_text(ERROR_FILE_NOT_FOUND);
}

// The description ends in CRLF. The expected text shows it trimmed and followed by E_FAIL's code
// as eight uppercase hex digits.
TEST(Win32SystemTest, ComErrorTextPrefersTheThreadsErrorInformation) {
  win32::com_ptr<ICreateErrorInfo> created;
  ASSERT_HRESULT_SUCCEEDED(CreateErrorInfo(created.put()));
  ASSERT_HRESULT_SUCCEEDED(
      created->SetDescription(const_cast<LPOLESTR>(L"The link is broken.\r\n")));
  win32::com_ptr<IErrorInfo> info;
  ASSERT_HRESULT_SUCCEEDED(created->QueryInterface(IID_IErrorInfo, info.put_void()));
  ASSERT_HRESULT_SUCCEEDED(SetErrorInfo(0, info.get()));
  EXPECT_EQ(win32::com_error_text(E_FAIL), "The link is broken. (0x80004005)");
  // Taken once: the next error has none, and this code has no system message.
  EXPECT_EQ(win32::system_message(0xA0FF1234), "");
  // With no error information and no system message, the text is just the code in hex.
  EXPECT_EQ(win32::com_error_text(static_cast<HRESULT>(0xA0FF1234)), "0xA0FF1234");
}

}  // namespace
}  // namespace orvek
