// The JSON document the update endpoint serves, and the choice of the
// download entry for this platform.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/updater/bundle_kind.h"

namespace orvek {

struct UpdatePlatformEntry {
  std::string url;
  std::string signature;  // base64 text of a minisign signature file
};

struct UpdateManifest {
  std::string version;  // as written, leading "v" characters included
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339
  // Platforms form: target key to entry. Absent in the flat form, where the
  // top-level `url` and `signature` serve every target.
  std::optional<std::map<std::string, UpdatePlatformEntry>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

Result<UpdateManifest> parse_update_manifest(std::string_view json_text);

// Platforms form: "{target}-{kind}" first, then "{target}"; flat form: the
// top-level entry, which must have both `url` and `signature`.
Result<UpdatePlatformEntry> resolve_update_target(const UpdateManifest& manifest,
                                                  std::string_view target,
                                                  std::optional<BundleKind> kind);

struct EndpointValues {
  std::string current_version;
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// Fills "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}",
// plain or percent-encoded ("%7B%7B...%7D%7D", either hex case).
std::string fill_endpoint_placeholders(std::string_view url, const EndpointValues& values);

}  // namespace orvek
