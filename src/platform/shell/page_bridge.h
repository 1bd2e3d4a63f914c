// The page side of the command bridge and the check every page call passes
// before it reaches a handler.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/url.h"
#include "platform/shell/acl.h"
#include "platform/shell/window.h"

namespace orvek::shell {

struct AppState;

// The page global that carries `invoke(cmd, args = {}, options)`.
inline constexpr std::string_view kBridgeGlobal = "__ORVEK_BRIDGE__";
// The script message channel the bridge posts its calls to; a C string, as
// the engine's calls take it.
inline constexpr char kBridgeChannel[] = "orvekBridge";
// The shell's own origin for pages of the embedded assets.
inline constexpr std::string_view kLocalOrigin = "http://orvek.localhost";
// Schemes the shell serves itself; "<scheme>.localhost" is local.
inline constexpr std::string_view kLocalSchemes[] = {"orvek"};
// The bridge's channel-data fetch, admitted without any grant. This shell
// streams no channel data, so it always answers with an error.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__orvek-channel__|fetch";
inline constexpr std::string_view kChannelFetchRefusal = "channel data not found";

// The script the shell puts into the top frame of every web view before any
// other: it defines the bridge global, which sends each call with the key to
// the channel `kBridgeChannel`.
std::string compose_bridge_script(const std::string& invoke_key);

struct CallOrigin {
  bool local = false;
  std::optional<Url> url;  // absent when the address does not parse
};

// Local: the shell's own origin over http or https, an address under it, or
// an http(s) host "<local scheme>.localhost". Everything else is remote.
CallOrigin classify_call_origin(std::string_view address);

// "plugin:<component>|<command>[|...]" names a component command.
struct CommandTarget {
  bool component = false;
  std::string component_name;
  std::string component_command;
};
CommandTarget parse_command_target(std::string_view command);

// The grants that admit `command` for this caller, or nothing when a deny
// entry matches or no allow entry does.
std::optional<std::vector<ResolvedCommand>> resolve_command_access(const AccessPolicy& policy,
                                                                   std::string_view command,
                                                                   const CallOrigin& origin,
                                                                   std::string_view window_label,
                                                                   std::string_view webview_label);

struct PageCallCheck {
  enum class Outcome { drop, refuse, admit } outcome = Outcome::drop;
  std::string refusal;  // refuse: the text the page's promise rejects with
  CommandTarget target;
  std::vector<ResolvedCommand> grants;  // admit: the entries that admitted it
};

// Origin kind, invoke key, access (under the policy lock), command kind and
// decision, in this order. A key mismatch writes one line on standard error,
// without the expected key, and drops the call.
PageCallCheck check_page_call(AppState& state, std::string_view window_label,
                              const PageCallRequest& request);

}  // namespace orvek::shell
