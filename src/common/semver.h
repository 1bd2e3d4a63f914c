// Semantic versions (semver.org 2.0.0): parsing, writing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvek {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build-metadata identifiers
};

// Strict: "MAJOR.MINOR.PATCH[-pre][+build]", no leading zeros in numbers.
Result<SemVer> parse_semver(std::string_view text);
std::string to_string(const SemVer& v);

// Precedence of semver.org, item 11; when that is equal, build metadata
// decides (compared identifier by identifier, numeric ones numerically,
// fewer identifiers first), so only identical versions compare equal.
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b);

}  // namespace orvek
