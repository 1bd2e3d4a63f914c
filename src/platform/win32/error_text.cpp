/*
 * Turns failed Windows calls into readable text. system_message asks FormatMessageW for the
 * system's text, into a buffer the system allocates and unique_hlocal frees. os_error_text adds
 * the numeric code to that text. com_error_text prefers the description a COM object left on the
 * thread and falls back to the system message for the HRESULT.
 */
#include "platform/win32/error_text.h"

#include <oaidl.h>

#include <cstdint>
#include <cwctype>
#include <string_view>

#include "common/os_error.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide_text.h"

namespace orvek::win32 {
namespace {

// System and COM messages usually end in "\r\n"; every trailing whitespace character is dropped so
// the text can be embedded in a longer message.
std::wstring_view trim_line_end(std::wstring_view text) {
  while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
  return text;
}

// The description the failing object left for this thread, if any.
std::string thread_error_info() {
  com_ptr<IErrorInfo> info;
  // GetErrorInfo returns S_FALSE with no object when there is nothing to report, so anything but
  // S_OK means no description.
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
  unique_bstr description;
  if (FAILED(info->GetDescription(description.put())) || !description) return {};
  return from_wide_lossy(trim_line_end(description.get()));
}

}  // namespace

std::string system_message(DWORD code) {
  unique_hlocal buffer;
  // With language 0 the system picks the language; the returned length counts wide characters
  // without the terminating null.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(buffer.put()), 0, nullptr);
  if (length == 0 || !buffer) return {};
  const std::wstring_view text(static_cast<const wchar_t*>(buffer.get()), length);
  return from_wide_lossy(trim_line_end(text));
}

std::string os_error_text(DWORD code) {
  return system_message(code) + " (os error " + std::to_string(code) + ")";
}

std::string com_error_text(HRESULT result) {
  std::string message = thread_error_info();
  if (message.empty()) message = system_message(static_cast<DWORD>(result));
  return hresult_error_text(message, static_cast<std::uint32_t>(result));
}

}  // namespace orvek::win32
