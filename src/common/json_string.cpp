/*
 * Writes the text as a JSON string, turning invalid UTF-8 into U+FFFD instead of throwing.
 */
#include "common/json_string.h"

#include <nlohmann/json.hpp>

namespace orvek {

std::string json_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvek
