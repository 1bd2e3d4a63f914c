// URL patterns, as far as the access policy needs them: a constructor string
// such as "https://example.com" split into components, each a pattern text
// ("*" is a wildcard; other text matches exactly, after the same
// normalisation the URL parser applies).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/url.h"

namespace orvek {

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

 private:
  UrlPatternInit parts_;
};

}  // namespace orvek
