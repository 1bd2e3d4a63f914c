/*
 * Probes a fixed list of locale names for one whose decimal point is a comma. Both helpers set the
 * locale of the whole process, and each one leaves it at "C" afterwards.
 */
#include "comma_locale.h"

#include <clocale>
#include <string_view>

namespace orvek::test {

std::string find_comma_locale() {
  std::string found;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8",
                           "nl_NL.UTF-8", "pt_BR.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
    // setlocale returns null for a locale the machine lacks, so that name is skipped.
    if (std::setlocale(LC_ALL, name) && std::string_view(std::localeconv()->decimal_point) == ",") {
      found = name;
      break;
    }
  }
  std::setlocale(LC_ALL, "C");
  return found;
}

ScopedLocale::ScopedLocale(const std::string& name) { std::setlocale(LC_ALL, name.c_str()); }

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, "C"); }

}  // namespace orvek::test
