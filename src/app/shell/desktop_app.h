#pragma once

#include <memory>

#include "app/config/deployment.h"
#include "platform/shell/backend.h"

namespace orvek {

// The program: assembles the application on the window shell and runs its
// event loop. The process ends inside.
[[noreturn]] void run_desktop_app(const Deployment& deployment,
                                  std::unique_ptr<shell::Backend> backend);

}  // namespace orvek
