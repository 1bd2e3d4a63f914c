// URL patterns, as far as the access policy needs them: a constructor string
// such as "https://example.com" split into components, each a pattern text
// ("*" is a wildcard, alone or inside the text; "\" escapes; other text
// matches exactly, after the same normalisation the URL parser applies).
// Groups, named parts and modifiers ("(...)", "{...}", ":name", "*?") are
// refused with "unsupported URL pattern syntax" rather than misread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/url.h"

namespace orvek {

inline constexpr const char* kUrlPatternUnsupported = "unsupported URL pattern syntax";

struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
};

// Splits a constructor string into components. Components the string does not
// give stay absent; a host without a port gives the empty port, which
// matches only the scheme's default port.
Result<UrlPatternInit> parse_url_pattern_constructor(std::string_view text);

class UrlPattern {
 public:
  // Absent components compile to the wildcard.
  static Result<UrlPattern> compile(const UrlPatternInit& init);
  bool matches(const Url& url) const;

  // The compiled components as canonical pattern text; "*" for the ones the
  // init left absent, "" for the default port.
  const UrlPatternInit& parts() const { return parts_; }

 private:
  UrlPatternInit parts_;
  // Per component (protocol, username, password, hostname, port, pathname,
  // search, hash), the literal runs between its wildcards: {"/api/", ""}
  // stands for "/api/*", {"*"-free text} for an exact match.
  std::array<std::vector<std::string>, 8> literals_;
};

}  // namespace orvek
