// Windows implementations of the small system calls the shell needs.
#include <windows.h>  // before any other Windows header

#include <bcrypt.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/shell/system.h"
#include "platform/win32/error_text.h"
#include "platform/win32/handles.h"
#include "platform/win32/installer_start.h"
#include "platform/win32/known_folder.h"
#include "platform/win32/wide_text.h"

namespace orvek::shell {
namespace {

using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE data, SIZE_T size);

// ProcessPrng is the generator the system itself uses; it cannot fail, but
// it only exists from Windows 8 on.
bool fill_with_process_prng(std::vector<std::uint8_t>& bytes) {
  // LOAD_LIBRARY_SEARCH_SYSTEM32 looks only in the system folder; a missing library or export
  // returns false so the caller falls back to BCrypt.
  win32::unique_hmodule library(
      LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!library) return false;
  const FARPROC address = GetProcAddress(library.get(), "ProcessPrng");
  if (!address) return false;
  // Through void(*)() as GCC asks for a cast between function types.
  const auto process_prng =
      reinterpret_cast<ProcessPrngFunction>(reinterpret_cast<void (*)()>(address));
  // FALSE from the generator also counts as failure and sends the caller to BCrypt.
  return process_prng(bytes.data(), bytes.size()) != FALSE;
}

Result<void> fill_with_bcrypt(std::vector<std::uint8_t>& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // BCryptGenRandom takes a 32-bit ULONG count, so larger requests go in pieces: 5,000,000,000
    // bytes become 4,294,967,295 and then 705,032,705.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, ULONG_MAX));
    const NTSTATUS status =
        BCryptGenRandom(nullptr, bytes.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // An NTSTATUS with its top bit set is negative and marks an error.
    if (status < 0) {
      char text[64];
      std::snprintf(text, sizeof text, "BCryptGenRandom failed (0x%08lX)",
                    static_cast<unsigned long>(status));
      return fail(text);
    }
    done += chunk;
  }
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> system_random_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // Zero bytes need no generator at all; otherwise ProcessPrng is tried first and BCrypt only when
  // it is unavailable or fails.
  if (count == 0 || fill_with_process_prng(bytes)) return bytes;
  if (auto filled = fill_with_bcrypt(bytes); !filled) return fail(filled.error());
  return bytes;
}

Result<std::filesystem::path> local_app_data_folder() {
  auto folder = win32::known_folder_path(FOLDERID_LocalAppData);
  if (!folder) return fail("the local application-data folder (FOLDERID_LocalAppData) is unknown");
  return std::move(*folder);
}

Result<std::filesystem::path> current_executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return fail(win32::os_error_text(GetLastError()));
    // A result equal to the buffer size means the name was cut short, so only a shorter one is
    // complete.
    if (length < size) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    // Cut short: try again with more room, up to the longest path there is.
    if (buffer.size() >= 32768) return fail(win32::os_error_text(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> current_process_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  // Splits by Windows quoting rules, with the program name as the first entry; if parsing fails
  // the list is empty.
  const win32::unique_hlocal list(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!list) return arguments;
  const auto* argv = static_cast<const LPWSTR*>(list.get());
  // Lossy, so an argument holding an unpaired surrogate still arrives, with U+FFFD in its place.
  for (int i = 0; i < count; ++i) arguments.push_back(win32::from_wide_lossy(argv[i]));
  return arguments;
}

Result<void> start_installer(const std::filesystem::path& file, const std::string& parameters) {
  return win32::start_installer_win32(file, parameters);
}

// Always yields a path, since the Win32 call falls back to the bare name.
std::optional<std::filesystem::path> msiexec_path() { return win32::msiexec_path(); }

}  // namespace orvek::shell
