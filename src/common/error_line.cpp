/*
 * Joins prefix, text and line end in one buffer before handing it to standard error in a single
 * write.
 */
#include "common/error_line.h"

#include <cstdio>
#include <string>

namespace orvek {

void print_error_line(std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line.append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace orvek
