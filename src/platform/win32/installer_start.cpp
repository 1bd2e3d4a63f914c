#include "platform/win32/installer_start.h"

#include <windows.h>  // before any other Windows header

#include <shellapi.h>

#include <optional>
#include <string>

#include "platform/win32/error_text.h"
#include "platform/win32/wide_text.h"

namespace orvek::win32 {
namespace {

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the length asked for includes the final zero
  }
}

}  // namespace

Result<void> start_installer_win32(const std::filesystem::path& file, std::string_view parameters) {
  const std::wstring wide_parameters = to_wide(parameters);
  const HINSTANCE started =
      ShellExecuteW(nullptr, L"open", file.c_str(), wide_parameters.c_str(), nullptr, SW_SHOW);
  // Not a handle but a status: above 32 means the program was started.
  if (reinterpret_cast<INT_PTR>(started) > 32) return {};
  return fail(os_error_text(GetLastError()));
}

std::filesystem::path msiexec_path() {
  const auto root = environment_variable(L"SYSTEMROOT");
  if (!root || !is_valid_utf16(*root)) return L"msiexec.exe";
  return *root + L"\\System32\\msiexec.exe";
}

}  // namespace orvek::win32
