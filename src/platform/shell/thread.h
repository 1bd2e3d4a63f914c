#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/result.h"

namespace orvek::shell {

// Runs `body` on a new named thread with the given stack size and waits for
// it to end. Fails when the thread cannot be started.
Result<void> run_on_thread_with_stack(std::string name, std::size_t stack_size,
                                      std::function<void()> body);

}  // namespace orvek::shell
