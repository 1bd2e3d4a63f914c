// The program's page commands: which names it takes, and the reading of each
// command's one optional text argument before its body runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/shell/app.h"
#include "platform/shell/page_call.h"

namespace orvek {

// Starts `set_app_title` or `set_app_icon` as a task on the task pool and
// returns true at once; false, with the call unanswered, for any other name.
bool dispatch_app_command(const shell::App& app, shell::PageCall call);

// The optional text under `key`: nothing when the key is missing, null or the
// arguments are no JSON object; an error text for raw bytes or another type.
Result<std::optional<std::string>> read_text_argument(
    std::variant<nlohmann::json, std::vector<std::uint8_t>> arguments, std::string_view key,
    std::string_view command);

}  // namespace orvek
