#include "platform/shell/page_bridge.h"

#include "common/json_string.h"
#include "platform/shell/app_state.h"

namespace orvek::shell {

std::string compose_bridge_script(const std::string& invoke_key) {
  return "(function(){ const key = " + json_string_literal(invoke_key) + "; void key; })();";
}

void handle_page_call(const App&, const std::shared_ptr<WindowState>&, PageCallRequest request) {
  if (request.respond) {
    request.respond(false,
                    json_string_literal("Command " + request.command + " not allowed by ACL"));
  }
}

}  // namespace orvek::shell
