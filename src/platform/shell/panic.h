// Fatal errors: a report on standard error that names the thread and the
// source location, then the process ends with status 101.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace orvek::shell {

inline constexpr int kFatalExitStatus = 101;

// Names the calling thread in fatal-error reports ("main" for the main thread).
void set_thread_name(std::string name);
const std::string& thread_name();

// Writes "thread '<name>' panicked at <file>:<line>:<column>:\n<message>\n".
void report_panic(std::string_view message, std::source_location where);

[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location where = std::source_location::current());

}  // namespace orvek::shell

namespace orvek::shell {

// Ends the process at once with `status`, after flushing standard streams.
// Detached threads are not waited for and no destructors run.
[[noreturn]] void exit_process(int status);

}  // namespace orvek::shell
