// Locales that write a decimal comma ("1,000"), as GTK sets up the process
// for many users.
#pragma once

#include <string>

namespace orvek::test {

// The first such locale the machine has, or empty (scripts/install-deps
// makes de_DE.UTF-8). Leaves the process in the "C" locale.
std::string find_comma_locale();

// Puts the whole process in `name` and back in "C" when it goes.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
};

}  // namespace orvek::test
