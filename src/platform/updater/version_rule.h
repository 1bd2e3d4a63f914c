// The rules that decide whether an offered version is installed.
#pragma once

#include <functional>
#include <string_view>

#include "common/result.h"
#include "common/semver.h"

namespace orvek {

// Reads a version as the update site writes it: leading "v" characters are
// dropped ("v0.2.0" is 0.2.0), the rest must be a strict semantic version.
Result<SemVer> parse_update_version(std::string_view text);

// True when `offered` ranks above `current` (semver precedence, then build
// metadata).
bool is_newer_version(const SemVer& offered, const SemVer& current);

// True when the two differ at all; used when downgrades are allowed.
bool versions_differ(const SemVer& offered, const SemVer& current);

using VersionRule = std::function<bool(const SemVer& offered, const SemVer& current)>;

}  // namespace orvek
