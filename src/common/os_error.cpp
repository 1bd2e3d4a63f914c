/*
 * Turns system error codes and shell failure codes into message text: the system message without
 * trailing CR or LF plus the decimal code, or a message with the code in hex.
 */
#include "common/os_error.h"

#include <cstdio>

namespace orvek {

std::string os_error_text(int code) {
  return os_error_text(std::error_code(code, std::system_category()));
}

std::string os_error_text(const std::error_code& ec) {
  std::string message = ec.message();
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message + " (os error " + std::to_string(ec.value()) + ")";
}

std::string hresult_error_text(std::string_view message, std::uint32_t code) {
  char hex[16];
  // "0x" and eight hex digits take 11 bytes with the terminator, within the 16 of hex.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  if (message.empty()) return hex;
  return std::string(message) + " (" + hex + ")";
}

}  // namespace orvek
