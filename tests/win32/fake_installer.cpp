// Stands in for an update installer: writes its own command line, as
// UTF-16, to the file named by ORVEK_FAKE_INSTALLER_OUT and exits.
#include <windows.h>

#include <cwchar>

int wmain() {
  wchar_t out[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"ORVEK_FAKE_INSTALLER_OUT", out, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 2;
  const wchar_t* command_line = GetCommandLineW();
  // Written under another name first, so that a reader never sees half of it.
  wchar_t partial[MAX_PATH + 8];
  std::swprintf(partial, MAX_PATH + 8, L"%ls.part", out);
  const HANDLE file = CreateFileW(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(std::wcslen(command_line) * sizeof(wchar_t));
  const BOOL ok = WriteFile(file, command_line, bytes, &written, nullptr);
  CloseHandle(file);
  if (!ok || written != bytes) return 4;
  return MoveFileExW(partial, out, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
