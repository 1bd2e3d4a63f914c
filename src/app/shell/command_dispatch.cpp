#include "app/shell/command_dispatch.h"

namespace orvek {

bool dispatch_app_command(shell::PageCall) { return false; }

}  // namespace orvek
