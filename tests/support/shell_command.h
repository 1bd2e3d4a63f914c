// Shell commands for tests that check the program's output with real tools
// (openssl, minisign, icoutils, ImageMagick).
#pragma once

#include <string>

namespace orvek::test {

// Runs a shell command; its exit status (or -1).
int run_shell(const std::string& command);

// Single-quoted for /bin/sh.
std::string shell_quote(const std::string& text);

struct CommandResult {
  int status = -1;  // as pclose gives it
  std::string out;  // everything the command wrote to standard output
};

// Runs a shell command and reads its standard output.
CommandResult run_command(const std::string& command);

// ImageMagick's converter: the system's own when there is one.
std::string image_magick();

}  // namespace orvek::test
