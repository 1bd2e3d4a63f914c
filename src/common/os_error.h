#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace orvek {

// "<system message> (os error <code>)", the form every file error takes.
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& ec);

// The text of a failed shell call: "<message> (0xXXXXXXXX)", or the code
// alone when the system has no message for it.
std::string hresult_error_text(std::string_view message, std::uint32_t code);

}  // namespace orvek
