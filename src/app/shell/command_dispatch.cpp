/*
 * Routes page calls by name to the title and icon commands. Dispatch finds the name in a fixed
 * table, moves the call into shared ownership and runs it as a spawned task. The task reads the
 * one text argument under the command's key, then either rejects the call with the reader's error
 * or runs the body and resolves with null.
 */
#include "app/shell/command_dispatch.h"

#include <memory>

#include "app/branding/icon_command.h"
#include "app/branding/title.h"

namespace orvek {

namespace {

using CommandBody = void (*)(const shell::App&, std::optional<std::string>);

struct AppCommand {
  std::string_view name;
  std::string_view key;
  CommandBody body;
};

// The key is the JSON member that read_text_argument looks up; the name is what the page sends.
constexpr AppCommand kAppCommands[] = {
    {"set_app_title", "title", set_app_title},
    {"set_app_icon", "png", set_app_icon},
};

// The reader's description of a value that is not a string.
std::string describe_type_mismatch(const nlohmann::json& value) {
  // Signed and unsigned integers are reported alike; e.g. 42 gives "invalid type: integer `42`,
  // expected a string".
  std::string found;
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      found = "boolean `" + value.dump() + "`";
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      found = "integer `" + value.dump() + "`";
      break;
    case nlohmann::json::value_t::number_float:
      found = "floating point `" + value.dump() + "`";
      break;
    case nlohmann::json::value_t::array:
      found = "sequence";
      break;
    case nlohmann::json::value_t::object:
      found = "map";
      break;
    default:
      found = value.type_name();
      break;
  }
  return "invalid type: " + found + ", expected a string";
}

void run_command(const shell::App& app, const AppCommand& command, shell::PageCall& call) {
  auto argument = read_text_argument(std::move(call.arguments), command.key, command.name);
  if (!argument) {
    // A bad argument answers the page with the error text, and the body never runs.
    call.responder.reject(argument.error());
    return;
  }
  command.body(app, std::move(*argument));
  call.responder.resolve(nullptr);
}

}  // namespace

Result<std::optional<std::string>> read_text_argument(
    std::variant<nlohmann::json, std::vector<std::uint8_t>> arguments, std::string_view key,
    std::string_view command) {
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  auto* json = std::get_if<nlohmann::json>(&arguments);
  if (!json) {
    return fail(prefix + "command " + std::string(command) + " expected a value for key " +
                std::string(key) + " but the IPC call used a bytes payload");
  }
  // JSON that is not an object, e.g. an array, gives no value rather than an error.
  if (!json->is_object()) return std::optional<std::string>();
  const auto it = json->find(key);
  if (it == json->end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(prefix + describe_type_mismatch(*it));
  // Moved out: the icon's text runs to megabytes.
  return std::optional<std::string>(std::move(it->get_ref<std::string&>()));
}

bool dispatch_app_command(const shell::App& app, shell::PageCall call) {
  for (const auto& command : kAppCommands) {
    if (call.command != command.name) continue;
    // Each call is a task of its own; the loop thread never waits for one.
    auto shared = std::make_shared<shell::PageCall>(std::move(call));
    // Captures a reference to the table entry, which has static storage; the call is held by a
    // shared pointer so that the copyable lambda can own it.
    app.spawn([app, &command, shared] { run_command(app, command, *shared); });
    return true;
  }
  return false;
}

}  // namespace orvek
