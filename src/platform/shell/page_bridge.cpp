/*
 * Builds the bridge script for pages and decides each page call. check_page_call compares the
 * invoke key, classifies the origin, resolves access and parses the command name. handle_page_call
 * then drops, refuses or decodes the call, and dispatch_page_call passes it to the program's
 * handler or the named component. Refusals reject the page's promise through the Responder, while
 * a dropped call gets no answer. The policy is read without a lock, and the component list is
 * walked under components_mutex.
 */
#include "platform/shell/page_bridge.h"

#include <mutex>

#include "common/error_line.h"
#include "common/json_string.h"
#include "platform/shell/app_state.h"

// src/platform/shell/page_bridge.js, compiled in.
extern const unsigned char embedded_page_bridge_js[];
extern const std::size_t embedded_page_bridge_js_size;

namespace orvek::shell {

namespace {

constexpr std::string_view kComponentPrefix = "plugin:";

#ifdef _WIN32
constexpr std::string_view kOsName = "windows";
#else
constexpr std::string_view kOsName = "linux";
#endif

// Only the first occurrence is replaced; text without the placeholder comes back unchanged.
std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool is_web_scheme(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

// An entry without a remote pattern serves only local callers, and an entry with one serves only
// remote callers whose address parsed and matches.
bool context_matches(const ResolvedCommand& entry, const CallOrigin& origin) {
  if (!entry.remote) return origin.local;
  return !origin.local && origin.url && entry.remote->pattern.matches(*origin.url);
}

// An entry whose webview and window pattern lists are both empty matches no caller.
bool labels_match(const ResolvedCommand& entry, std::string_view window_label,
                  std::string_view webview_label) {
  for (const auto& pattern : entry.webviews) {
    if (pattern.matches(webview_label)) return true;
  }
  for (const auto& pattern : entry.windows) {
    if (pattern.matches(window_label)) return true;
  }
  return false;
}

using Arguments = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// Takes already-decoded arguments first, then raw bytes, then JSON text. An empty payload becomes
// JSON null, and a parse that cannot throw turns bad text into a refusal.
Result<Arguments> decode_arguments(PageCallRequest& request) {
  if (request.arguments) return Arguments(std::move(*request.arguments));
  if (request.is_bytes) {
    return Arguments(std::vector<std::uint8_t>(request.payload.begin(), request.payload.end()));
  }
  if (request.payload.empty()) return Arguments(nlohmann::json(nullptr));
  auto value = nlohmann::json::parse(request.payload, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("the call's arguments are not valid JSON");
  return Arguments(std::move(value));
}

// Hands an admitted call to the program's command handler or to the
// component it names; refuses it when neither takes it.
void dispatch_page_call(const App& app, const CommandTarget& target, PageCall call) {
  AppState& state = app.state();
  // The responder and command are copied first because the call itself is moved into the handler.
  Responder responder = call.responder;
  const std::string command = call.command;
  if (!target.component) {
    if (!state.command_handler(app, std::move(call))) {
      responder.reject("Command " + command + " not found");
    }
    return;
  }
  // handle_command runs with components_mutex held; a handler that locks it again would deadlock,
  // since std::mutex is not recursive.
  std::lock_guard lock(state.components_mutex);
  for (const auto& component : state.components) {
    if (component->name() != target.component_name) continue;
    if (!component->handle_command(app, target.component_command, call)) {
      responder.reject("Command " + target.component_command + " not found");
    }
    return;
  }
  // Reached only when no registered component has the name, e.g. plugin:foo|x rejects with "plugin
  // foo not found".
  responder.reject("plugin " + target.component_name + " not found");
}

}  // namespace

// The key, the channel and the OS name each pass through json_string_literal before filling the
// first occurrence of their placeholder.
std::string compose_bridge_script(const std::string& invoke_key) {
  std::string script(reinterpret_cast<const char*>(embedded_page_bridge_js),
                     embedded_page_bridge_js_size);
  script = replace_once(std::move(script), "__ORVEK_INVOKE_KEY__", json_string_literal(invoke_key));
  script =
      replace_once(std::move(script), "__ORVEK_CHANNEL__", json_string_literal(kBridgeChannel));
  return replace_once(std::move(script), "__ORVEK_OS_NAME__", json_string_literal(kOsName));
}

CallOrigin classify_call_origin(std::string_view address) {
  CallOrigin origin;
  auto url = parse_url(address);
  if (!url) return origin;
  static const Url local = *parse_url(kLocalOrigin);
  if (is_web_scheme(*url) && url->host) {
    // The shell's own origin for either scheme, or anything under its base.
    if (*url->host == *local.host && !url->port) origin.local = true;
    for (auto scheme : kLocalSchemes) {
      if (*url->host == std::string(scheme) + ".localhost") origin.local = true;
    }
  }
  // The URL is kept even for local origins. An unparsable address leaves local false and no URL,
  // which no grant admits.
  origin.url = std::move(*url);
  return origin;
}

// For example, plugin:dialog|confirm gives component dialog and command confirm, and text after a
// second bar is dropped. plugin:dialog with no bar gives an empty command, and a name without the
// plugin: prefix is a program command.
CommandTarget parse_command_target(std::string_view command) {
  CommandTarget target;
  if (!command.starts_with(kComponentPrefix)) return target;
  target.component = true;
  std::string_view rest = command.substr(kComponentPrefix.size());
  const auto bar = rest.find('|');
  target.component_name = std::string(rest.substr(0, bar));
  if (bar != std::string_view::npos) {
    rest = rest.substr(bar + 1);
    target.component_command = std::string(rest.substr(0, rest.find('|')));
  }
  return target;
}

std::optional<std::vector<ResolvedCommand>> resolve_command_access(const AccessPolicy& policy,
                                                                   std::string_view command,
                                                                   const CallOrigin& origin,
                                                                   std::string_view window_label,
                                                                   std::string_view webview_label) {
  // Any deny entry matching the origin wins over every allow entry.
  const std::string name(command);
  if (auto denied = policy.denied_commands.find(name); denied != policy.denied_commands.end()) {
    for (const auto& entry : denied->second) {
      if (context_matches(entry, origin)) return std::nullopt;
    }
  }
  auto allowed = policy.allowed_commands.find(name);
  if (allowed == policy.allowed_commands.end()) return std::nullopt;
  // Every matching allow entry is kept, not only the first, so the handler sees all grants that
  // admitted the call.
  std::vector<ResolvedCommand> grants;
  for (const auto& entry : allowed->second) {
    if (context_matches(entry, origin) && labels_match(entry, window_label, webview_label)) {
      grants.push_back(entry);
    }
  }
  if (grants.empty()) return std::nullopt;
  return grants;
}

PageCallCheck check_page_call(AppState& state, std::string_view window_label,
                              const PageCallRequest& request) {
  PageCallCheck check;
  const CallOrigin origin = classify_call_origin(request.origin);

  // A mismatch returns drop with no refusal text, so the page gets no answer.
  if (request.invoke_key != state.invoke_key) {
    // The expected key stays out of the log: it is the page bridge's secret.
    print_error_line("page call dropped: ", "the invoke key of a call from window `" +
                                                std::string(window_label) + "` did not match");
    check.outcome = PageCallCheck::Outcome::drop;
    return check;
  }

  // A web view's label is its window's: each window holds one web view.
  // The policy is fixed when the context is built: read without a lock.
  const AccessPolicy& policy = state.context.access_policy;
  auto access = resolve_command_access(policy, request.command, origin, window_label, window_label);

  check.target = parse_command_target(request.command);
  // Local pages skip the policy only when there is no app manifest and the command is not a
  // component's. The channel fetch is admitted for every caller and then refused in
  // handle_page_call.
  const bool unchecked = origin.local && !policy.has_app_manifest && !check.target.component;
  if (unchecked || request.command == kChannelFetchCommand) {
    check.outcome = PageCallCheck::Outcome::admit;
  } else if (access) {
    check.outcome = PageCallCheck::Outcome::admit;
    check.grants = std::move(*access);
  } else {
    check.outcome = PageCallCheck::Outcome::refuse;
    check.refusal = "Command " + request.command + " not allowed by ACL";
  }
  return check;
}

void handle_page_call(const App& app, const std::shared_ptr<WindowState>& window,
                      PageCallRequest request) {
  PageCallCheck check = check_page_call(app.state(), window->label, request);
  if (check.outcome == PageCallCheck::Outcome::drop) return;
  Responder responder(std::move(request.respond));
  if (check.outcome == PageCallCheck::Outcome::refuse) {
    responder.reject(check.refusal);
    return;
  }
  if (request.command == kChannelFetchCommand) {
    responder.reject(std::string(kChannelFetchRefusal));
    return;
  }
  // Arguments are decoded only for admitted calls, so a refused call's payload is never parsed.
  auto arguments = decode_arguments(request);
  if (!arguments) {
    responder.reject(arguments.error());
    return;
  }
  // The grants travel with the call. For unchecked admissions they are empty.
  PageCall call{std::move(request.command), std::move(*arguments), Window(window), responder,
                std::move(check.grants)};
  dispatch_page_call(app, check.target, std::move(call));
}

}  // namespace orvek::shell
