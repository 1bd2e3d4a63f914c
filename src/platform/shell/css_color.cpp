#include "platform/shell/css_color.h"

#include <charconv>

namespace orvek::shell {

std::string css_rgba(const Color& color) {
  // std::to_chars ignores the locale, where printf's "%.3f" writes "1,000"
  // under de_DE and CSS parsers drop the rule.
  char alpha[16];
  const auto written =
      std::to_chars(alpha, alpha + sizeof alpha, color.alpha / 255.0, std::chars_format::fixed, 3);
  return "rgba(" + std::to_string(color.red) + ',' + std::to_string(color.green) + ',' +
         std::to_string(color.blue) + ',' + std::string(alpha, written.ptr) + ')';
}

}  // namespace orvek::shell
