/*
 * Reports fatal errors on standard error, naming the calling thread and a source location
 * shortened to its src/ part, then ends the process without unwinding. fatal_error does the report
 * and then exit_process. Each thread has its own name, set by set_thread_name, which stays
 * "<unnamed>" until set.
 */
#include "platform/shell/panic.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvek::shell {

namespace {
thread_local std::string current_thread_name = "<unnamed>";

std::string_view relative_file(std::string_view file) {
  // Cuts at the last "src/", so "/home/b/src/platform/x.cpp" becomes "src/platform/x.cpp"; a path
  // without it is kept whole.
  const auto at = file.rfind("src/");
  return at == std::string_view::npos ? file : file.substr(at);
}
}  // namespace

void set_thread_name(std::string name) { current_thread_name = std::move(name); }
const std::string& thread_name() { return current_thread_name; }

void report_panic(std::string_view message, std::source_location where) {
  const auto file = relative_file(where.file_name());
  // %.*s prints each string_view by its length, since neither needs to end in a zero.
  std::fprintf(stderr, "thread '%s' panicked at %.*s:%u:%u:\n%.*s\n", current_thread_name.c_str(),
               static_cast<int>(file.size()), file.data(), where.line(), where.column(),
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

void fatal_error(std::string_view message, std::source_location where) {
  report_panic(message, where);
  exit_process(kFatalExitStatus);
}

void exit_process(int status) {
  std::fflush(nullptr);
  // _Exit runs no atexit handlers or destructors, so the flush above is what keeps buffered
  // output.
  std::_Exit(status);
}

}  // namespace orvek::shell
