// Error texts for failed Windows calls.
#pragma once

#include <windows.h>

#include <string>

namespace orvek::win32 {

// The system's message for `code`, without its line end; empty when the
// system has none.
std::string system_message(DWORD code);

// "<message> (os error <code>)", the form of every file and process error.
std::string os_error_text(DWORD code);

// A failed COM call: the thread's COM error information when there is
// some, else the system's message, then " (0xXXXXXXXX)"; the code alone
// when there is no message.
std::string com_error_text(HRESULT result);

}  // namespace orvek::win32
