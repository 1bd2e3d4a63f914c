#pragma once

#include <string>
#include <system_error>

namespace orvek {

// "<system message> (os error <code>)", the form every file error takes.
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& ec);

}  // namespace orvek
