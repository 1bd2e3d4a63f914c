/*
 * Runs shell commands, quotes arguments for them and reads their output.
 */
#include "shell_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace orvek::test {

int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // system gives -1 when it cannot start the shell, and a signal-killed command is not WIFEXITED;
  // both map to -1.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

CommandResult run_command(const std::string& command) {
  CommandResult r;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return r;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) r.out.append(buf, n);
  // release hands the pipe to this pclose so the deleter does not close it again.
  r.status = pclose(pipe.release());
  return r;
}

std::string image_magick() {
  return std::ifstream("/usr/bin/convert").good() ? "/usr/bin/convert" : "convert";
}

}  // namespace orvek::test
