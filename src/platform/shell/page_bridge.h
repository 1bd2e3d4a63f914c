// The page side of the command bridge and its check.
#pragma once

#include <string>

namespace orvek::shell {

// The script the shell puts first into every web view: it defines the bridge
// global through which pages send commands with the invoke key.
std::string compose_bridge_script(const std::string& invoke_key);

}  // namespace orvek::shell
