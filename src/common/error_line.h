// Lines for standard error that several threads may write at once.
#pragma once

#include <string_view>

namespace orvek {

// Writes `prefix`, `text` and a line end in one write and flushes, so that the
// line stays whole beside other threads' lines.
void print_error_line(std::string_view prefix, std::string_view text);

}  // namespace orvek
