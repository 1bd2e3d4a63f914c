// Glob patterns for window and web-view labels: "*" any run of characters,
// "?" one character, "[...]" a character class, "\" escapes.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace orvek {

class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace orvek
