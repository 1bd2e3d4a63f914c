/*
 * Turns URL pattern text into per-component wildcard patterns and matches parsed `Url` values
 * against them. `parse_url_pattern_constructor` cuts one constructor string into the eight
 * `UrlPatternInit` fields. `UrlPattern::compile` then splits each field at its `*` wildcards into
 * literal runs and brings each run to the form `parse_url` gives that component. The runs go into
 * `literals_` and the re-escaped pattern text into `parts_`. `matches` compares a URL's components
 * against those runs in the same fixed order. Protocol is compiled first because its result
 * decides how the pathname and search are encoded and which port counts as the default.
 */
#include "common/url_pattern.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/unicode.h"

namespace orvek {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// The text form of `Url::default_port`, compared in `compile` against the port pattern; empty for
// schemes without a default.
std::string default_port_text(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return "";
}

// In a constructor string a separator counts whether escaped or not ("\?"
// still starts the search); escaping only keeps other characters literal.
// A found separator spans one character, or two with its "\".
struct Separator {
  std::size_t begin = std::string_view::npos;
  std::size_t end = std::string_view::npos;
  bool found() const { return begin != std::string_view::npos; }
};

// Returns the first character of `chars` at or after `from`, escaped or not. For "a\?b" with chars
// "?", the result is begin 1, end 3.
Separator find_separator(std::string_view text, std::string_view chars, std::size_t from = 0) {
  for (std::size_t i = from; i < text.size(); ++i) {
    // A final lone "\" has nothing to escape, so it is tested as an ordinary character.
    const bool escaped = text[i] == '\\' && i + 1 < text.size();
    const char c = escaped ? text[i + 1] : text[i];
    if (chars.find(c) != std::string_view::npos) return {i, i + (escaped ? 2 : 1)};
    if (escaped) ++i;
  }
  return {};
}

// Scans every occurrence and keeps the last one; the result stays not-found (npos) when there is
// none.
Separator find_last_separator(std::string_view text, char c) {
  Separator last;
  for (auto sep = find_separator(text, {&c, 1}); sep.found();
       sep = find_separator(text, {&c, 1}, sep.end)) {
    last = sep;
  }
  return last;
}

bool is_name_start(char c) {
  // Any byte from 0x80 up counts, so ":" followed by a non-ASCII character is refused as a named
  // part.
  return is_alpha(c) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Groups, named parts and modifiers have no meaning here; refusing them
// keeps a pattern from silently matching something other than intended.
bool uses_unsupported_syntax(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\\') {
      // Skipping the escaped character lets "\(" or "\:" through as literals.
      ++i;
    } else if (c == '(' || c == ')' || c == '{' || c == '}') {
      return true;
    } else if (c == '*' && (next == '?' || next == '+')) {
      return true;
    } else if (c == ':' && is_name_start(next)) {
      return true;
    }
  }
  return false;
}

std::string text_between(std::string_view text, std::size_t begin, std::size_t end) {
  // An `end` of npos takes the rest of the text.
  return std::string(text.substr(begin, end == std::string_view::npos ? end : end - begin));
}

// "[?search][#hash]" after the path.
void split_query_and_fragment(std::string_view rest, UrlPatternInit& init) {
  // The hash is found first, and "?" is sought only before it, so a "?" inside the fragment stays
  // part of the hash.
  const auto hash = find_separator(rest, "#");
  const auto search = find_separator(rest.substr(0, hash.begin), "?");
  if (search.found()) init.search = text_between(rest, search.end, hash.begin);
  if (hash.found()) {
    init.hash = std::string(rest.substr(hash.end));
    // A hash without a search pins the search to empty rather than leaving it a wildcard: "#top"
    // gives search "" and hash "top".
    if (!init.search) init.search = "";
  }
}

Result<void> split_authority(std::string_view authority, UrlPatternInit& init) {
  // The last "@" ends the userinfo, so "a@b@host" gives userinfo "a@b". Without any "@", username
  // and password stay unset and act as wildcards.
  if (const auto at = find_last_separator(authority, '@'); at.found()) {
    const std::string_view userinfo = authority.substr(0, at.begin);
    const auto colon = find_separator(userinfo, ":");
    init.username = text_between(userinfo, 0, colon.begin);
    if (colon.found()) init.password = std::string(userinfo.substr(colon.end));
    authority.remove_prefix(at.end);
  }
  Separator port;
  if (!authority.empty() && authority[0] == '[') {
    // For an IPv6 host, the port ":" is sought only after "]", so the colons inside the brackets
    // are not mistaken for it.
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("invalid URL pattern: unclosed \"[\"");
    port = find_separator(authority, ":", close + 1);
    // After "]" only a port ":" or the end may follow. "[::1]:80" has close 4 and the port at 5,
    // which passes; "[::1]x" fails.
    if (close + 1 != std::min(port.begin, authority.size())) {
      return fail("invalid URL pattern: text after an IPv6 address");
    }
  } else {
    port = find_separator(authority, ":");
  }
  init.hostname = text_between(authority, 0, port.begin);
  // An authority without a port pins the port to empty, so only URLs with no port, or the default
  // port, match.
  init.port = port.found() ? std::string(authority.substr(port.end)) : "";
  return {};
}

// ---- Compiling one component -------------------------------------------------

enum class Component { protocol, username, password, hostname, port, pathname, search, hash };

// This order is also the index order of `literals_` and of the values array in `matches`.
constexpr std::array<Component, 8> kComponents = {
    Component::protocol, Component::username, Component::password, Component::hostname,
    Component::port,     Component::pathname, Component::search,   Component::hash};

// The init field of each component, in the order above.
constexpr std::array<std::optional<std::string> UrlPatternInit::*, 8> kFields = {
    &UrlPatternInit::protocol, &UrlPatternInit::username, &UrlPatternInit::password,
    &UrlPatternInit::hostname, &UrlPatternInit::port,     &UrlPatternInit::pathname,
    &UrlPatternInit::search,   &UrlPatternInit::hash};

// Splits a component's text at its wildcards into literal runs, with the
// escapes removed: "/api/*" gives {"/api/", ""}.
Result<std::vector<std::string>> split_at_wildcards(std::string_view text) {
  // There is always at least one run, and n wildcards give n+1 runs; "*" alone gives {"", ""}.
  std::vector<std::string> literals(1);
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\') {
      std::size_t next = i + 1;
      // The escaped character, up to where `next_utf8` leaves `next`, is copied literally. A "\"
      // at the end, or one that `next_utf8` rejects, fails.
      if (next >= text.size() || !next_utf8(text, next)) {
        return fail("invalid URL pattern: dangling \"\\\"");
      }
      literals.back().append(text.substr(i + 1, next - i - 1));
      i = next;
      continue;
    }
    if (c == '*') {
      literals.emplace_back();
    } else if (c == ':' || c == '?' || c == '+' || c == '(' || c == ')' || c == '{' || c == '}') {
      return fail(kUrlPatternUnsupported);
    } else {
      literals.back().push_back(c);
    }
    ++i;
  }
  return literals;
}

std::string percent_encode(std::string_view text, std::string_view also) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Control bytes, DEL and every byte above it are always encoded, whatever `also` holds. A
    // space in `also` becomes "%20".
    if (c < 0x20 || c > 0x7E || also.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

Result<std::string> canonical_hostname(std::string_view text) {
  // Only a run that itself begins with "[" is checked as IPv6. The trailing run of "*.example.com"
  // is checked as an ordinary host name.
  const bool ipv6 = !text.empty() && text[0] == '[';
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Non-ASCII bytes fail with the shared IDNA text rather than a hostname error.
    if (u >= 0x80) return fail(kUrlIdnaUnsupported);
    const char lower = to_lower(c);
    if (ipv6) {
      const bool ok = is_digit(lower) || (lower >= 'a' && lower <= 'f') || lower == ':' ||
                      lower == '[' || lower == ']';
      if (!ok) return fail("invalid URL pattern: bad IPv6 hostname");
    } else if (u <= 0x20 || u == 0x7F ||
               std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
      return fail("invalid URL pattern: forbidden character in hostname");
    }
    out.push_back(lower);
  }
  return out;
}

// Brings a literal run to the form the URL parser gives that component.
Result<std::string> canonical_literal(Component component, std::string_view text, bool special) {
  switch (component) {
    case Component::protocol: {
      std::string out;
      for (char c : text) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
          return fail("invalid URL pattern: bad protocol");
        }
        out.push_back(to_lower(c));
      }
      return out;
    }
    case Component::username:
    case Component::password:
      return percent_encode(text, " \"#<>?`{}/:;=@[\\]^|");
    case Component::hostname:
      return canonical_hostname(text);
    case Component::port:
      for (char c : text) {
        if (!is_digit(c)) return fail("invalid URL pattern: bad port");
      }
      return std::string(text);
    case Component::pathname:
      // Special or "/"-rooted paths use the path encode set. Other paths are treated as opaque and
      // only have control and non-ASCII bytes encoded.
      return special || (!text.empty() && text[0] == '/') ? percent_encode(text, " \"#<>?^`{}")
                                                          : percent_encode(text, "");
    case Component::search:
      // Special schemes additionally encode the apostrophe in the query.
      return percent_encode(text, special ? " \"#<>'" : " \"#<>");
    case Component::hash:
      return percent_encode(text, " \"<>`");
  }
  return std::string(text);
}

// Writes a literal back as pattern text, escaping what the syntax would read.
std::string escape_pattern(std::string_view literal) {
  std::string out;
  for (char c : literal) {
    // Re-escaping lets `parts_` text go back through `split_at_wildcards` to the same runs; a
    // literal "*" from "\*" comes back as "\*".
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool matches_literals(const std::vector<std::string>& literals, std::string_view text) {
  // A single run has no wildcard, so the value must equal it exactly.
  if (literals.size() == 1) return text == literals[0];
  const std::string& first = literals.front();
  const std::string& last = literals.back();
  // The size check stops the prefix and suffix from overlapping. Runs {"ab", "ba"} reject "aba"
  // although it starts with "ab" and ends with "ba".
  if (text.size() < first.size() + last.size()) return false;
  if (!text.starts_with(first) || !text.ends_with(last)) return false;
  text = text.substr(first.size(), text.size() - first.size() - last.size());
  // Middle runs are taken at their leftmost place, in order, from the text between the prefix and
  // suffix.
  for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
    const auto pos = text.find(literals[i]);
    if (pos == std::string_view::npos) return false;
    text.remove_prefix(pos + literals[i].size());
  }
  return true;
}

}  // namespace

Result<UrlPatternInit> parse_url_pattern_constructor(std::string_view text) {
  // The refusal comes before any splitting, so no separator search ever sees group or named-part
  // syntax.
  if (uses_unsupported_syntax(text)) return fail(kUrlPatternUnsupported);
  const auto colon = find_separator(text, ":");
  // A leading ":" gives an empty protocol and is refused like a missing one.
  if (!colon.found() || colon.begin == 0) return fail("invalid URL pattern: no protocol");
  UrlPatternInit init;
  init.protocol = std::string(text.substr(0, colon.begin));
  std::string_view rest = text.substr(colon.end);
  // A protocol with any "*" may stand for a special scheme, so it gets the authority-and-path
  // treatment.
  const bool special =
      is_special_scheme(*init.protocol) || init.protocol->find('*') != std::string::npos;

  // Without "//", only a non-special scheme takes an opaque path; "https:example.com" is still
  // read with an authority.
  if (!rest.starts_with("//") && !special) {
    // An opaque path, as in "data:..." or "mailto:...".
    init.hostname = "";
    init.port = "";
    // The opaque path gets an empty hostname and port, which match only URLs without a host or
    // port.
    const auto end = find_separator(rest, "?#");
    init.pathname = text_between(rest, 0, end.begin);
    split_query_and_fragment(rest.substr(std::min(end.begin, rest.size())), init);
    return init;
  }
  if (rest.starts_with("//")) rest.remove_prefix(2);
  // The authority runs up to the first "/", "?" or "#", or to the end.
  const auto authority_end = std::min(find_separator(rest, "/?#").begin, rest.size());
  if (auto ok = split_authority(rest.substr(0, authority_end), init); !ok) return fail(ok.error());
  rest.remove_prefix(authority_end);

  const auto path_end = std::min(find_separator(rest, "?#").begin, rest.size());
  if (path_end > 0) init.pathname = std::string(rest.substr(0, path_end));
  split_query_and_fragment(rest.substr(path_end), init);
  // When a search or hash follows an empty path, the path is pinned to "/" for special schemes and
  // "" otherwise, instead of staying a wildcard.
  if (!init.pathname && (init.search || init.hash)) init.pathname = special ? "/" : "";
  return init;
}

Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init) {
  UrlPattern pattern;
  std::string scheme;  // the protocol when it is plain text
  bool special = false;
  for (std::size_t i = 0; i < kComponents.size(); ++i) {
    const Component component = kComponents[i];
    const auto& given = init.*kFields[i];
    // A component left unset becomes "*", which splits into {"", ""} and matches any value.
    auto literals = split_at_wildcards(given.value_or("*"));
    if (!literals) return fail(literals.error());
    std::string text;
    for (std::size_t j = 0; j < literals->size(); ++j) {
      // `special` is still false while protocol runs are canonicalised, and holds the protocol's
      // result for every later component.
      auto canonical = canonical_literal(component, (*literals)[j], special);
      if (!canonical) return fail(canonical.error());
      (*literals)[j] = std::move(*canonical);
      if (j > 0) text += '*';
      text += escape_pattern((*literals)[j]);
    }
    if (component == Component::protocol) {
      // A wildcard protocol counts as special. `scheme` is set only when the protocol is one plain
      // run, so a wildcard protocol never drops a default port.
      special = literals->size() > 1 || is_special_scheme(literals->front());
      if (literals->size() == 1) scheme = literals->front();
    }
    // `Url::port` is absent for the default port, so a pattern port equal to it is cleared. With
    // "https", a port "443" becomes "", which matches a URL with no port.
    if (component == Component::port && literals->size() == 1 &&
        literals->front() == default_port_text(scheme) && !literals->front().empty()) {
      literals->front().clear();
      text.clear();
    }
    // `parts_` keeps the canonical pattern text, while `literals_` holds the runs that `matches`
    // uses.
    pattern.parts_.*kFields[i] = std::move(text);
    pattern.literals_[i] = std::move(*literals);
  }
  return pattern;
}

bool UrlPattern::matches(const Url& url) const {
  // An absent port, host, query or fragment compares as empty text, so only a run of "" or a
  // wildcard accepts it.
  const std::string port = url.port ? std::to_string(*url.port) : "";
  const std::array<std::string_view, 8> values = {
      url.scheme,
      url.username,
      url.password,
      url.host ? std::string_view(*url.host) : std::string_view(),
      port,
      url.path,
      url.query ? std::string_view(*url.query) : std::string_view(),
      url.fragment ? std::string_view(*url.fragment) : std::string_view()};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Any one component failing rejects the URL.
    if (!matches_literals(literals_[i], values[i])) return false;
  }
  return true;
}

}  // namespace orvek
