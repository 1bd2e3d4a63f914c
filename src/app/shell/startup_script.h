#pragma once

#include <string>

#include "common/semver.h"

namespace orvek {

// The start-up script of every main-frame document, from its template.
std::string compose_startup_script(bool edition, const SemVer& version);

}  // namespace orvek
