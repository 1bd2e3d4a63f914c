#include "app/shell/startup_script.h"

namespace orvek {

std::string compose_startup_script(bool, const SemVer&) {
  return "window.__TOLVA_ORVEK_DESKTOP__ = true;";
}

}  // namespace orvek
