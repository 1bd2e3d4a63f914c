// UTF-8 helpers and the two Unicode properties the program needs:
// White_Space and the control characters (general category Cc).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvek {

bool is_valid_utf8(std::string_view text);
bool is_white_space(char32_t c);
bool is_control(char32_t c);

// Decodes one scalar value at `pos` and advances it; nothing at the end or on
// an invalid sequence (then `pos` is left alone).
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

// Removes Unicode White_Space at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvek
