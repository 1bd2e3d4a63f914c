/*
 * Reads version texts from the update site and holds the two comparison rules; both rules rank
 * versions only through compare_versions.
 */
#include "platform/updater/version_rule.h"

namespace orvek {

Result<SemVer> parse_update_version(std::string_view text) {
  // Every leading 'v' is skipped, so "vv1.2.0" parses as "1.2.0"; text that is empty or only 'v'
  // characters is parsed as an empty string.
  const std::size_t first = text.find_first_not_of('v');
  auto version =
      parse_semver(first == std::string_view::npos ? std::string_view{} : text.substr(first));
  // The error quotes the text exactly as given, 'v' prefix included.
  if (!version) return fail("invalid version \"" + std::string(text) + "\": " + version.error());
  return version;
}

bool is_newer_version(const SemVer& offered, const SemVer& current) {
  return compare_versions(offered, current) == std::strong_ordering::greater;
}

bool versions_differ(const SemVer& offered, const SemVer& current) {
  return compare_versions(offered, current) != std::strong_ordering::equal;
}

}  // namespace orvek
