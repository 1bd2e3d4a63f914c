#pragma once

#include "platform/shell/page_call.h"

namespace orvek {

// Starts the program's page commands as tasks; false for any other name.
bool dispatch_app_command(shell::PageCall call);

}  // namespace orvek
