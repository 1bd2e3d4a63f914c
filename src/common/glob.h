// Glob patterns for window and web-view labels: "*" any run of characters,
// "?" one character, "[...]" a character class, "\" escapes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvek {

class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  // One pattern element; a class is a list of inclusive ranges.
  struct Token {
    enum class Kind { literal, any_char, any_run, char_class } kind;
    char32_t c = 0;
    std::vector<std::pair<char32_t, char32_t>> ranges = {};
    bool negated = false;
  };
  friend struct GlobCompiler;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace orvek
