// WHATWG URL parser for the addresses the program meets: special schemes
// (http, https, ws, wss, ftp, file) with their host, port and path rules,
// and opaque paths (mailto:, tel:, about:, data:, blob:, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvek {

struct Url {
  std::string href;                     // the whole URL, serialised
  std::string scheme;                   // lower case, without ":"
  std::string username;                 // percent-encoded
  std::string password;                 // percent-encoded
  std::optional<std::string> host;      // serialised host; IPv6 in brackets; absent for no host
  std::optional<std::uint16_t> port;    // absent when not given or equal to the default port
  std::string path;                     // serialised path ("/a/b", or the opaque path)
  std::optional<std::string> query;     // without the leading "?"
  std::optional<std::string> fragment;  // without the leading "#"
  bool has_opaque_path = false;

  // The scheme's default port (80, 443, 21, ...) or nothing.
  std::optional<std::uint16_t> default_port() const;
};

// Host names outside ASCII need IDNA (UTS #46) mapping, which this parser
// leaves out: such hosts fail to parse with exactly this text.
inline constexpr const char* kUrlIdnaUnsupported =
    "internationalised domain names are not supported";

// Parses `input` against an optional base URL, as the URL Standard's basic
// URL parser does. Fails with a short reason on invalid input.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace orvek
