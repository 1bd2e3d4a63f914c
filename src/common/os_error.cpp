#include "common/os_error.h"

namespace orvek {

std::string os_error_text(int code) {
  return os_error_text(std::error_code(code, std::system_category()));
}

std::string os_error_text(const std::error_code& ec) {
  std::string message = ec.message();
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace orvek
