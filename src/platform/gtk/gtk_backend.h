// The Linux backend: GTK 3 windows with WebKitGTK 4.1 web views.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/shell/backend.h"

namespace orvek::gtk {

struct BackendOptions {
  // Replaces the system's default-handler launcher (tests record with it).
  std::function<Result<void>(const std::string& url)> launcher;
};

std::unique_ptr<shell::Backend> make_backend(int argc, char** argv, BackendOptions options = {});

}  // namespace orvek::gtk
