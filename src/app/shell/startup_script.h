// The start-up script of every main-frame document.
#pragma once

#include <string>

#include "common/semver.h"

namespace orvek {

// The compiled-in template with its two placeholders filled: the edition
// value first, then the version as a JSON string literal, so that text the
// version brings in is never taken for the first placeholder.
std::string compose_startup_script(bool edition, const SemVer& version);

}  // namespace orvek
