// UTF-8 text to and from the UTF-16 the Windows API speaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvek::win32 {

// Bytes that are not valid UTF-8 become U+FFFD.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string from_wide_lossy(std::wstring_view text);
// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> from_wide_strict(std::wstring_view text);
bool is_valid_utf16(std::wstring_view text);

}  // namespace orvek::win32
