#pragma once

#include <string>
#include <string_view>

namespace orvek {

// The text as a JSON string literal, quotes included.
std::string json_string_literal(std::string_view text);

}  // namespace orvek
