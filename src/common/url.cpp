/*
 * Parses URL text into a Url with a state machine that reads one code point per step, optionally
 * relative to a base Url. parse_url cleans the input into code points, then Parser runs its states
 * over them and builds a Record whose path is a list of segments. Helper parsers handle hosts
 * (IPv6, IPv4, domains and opaque hosts) and the percent-encoding of each component. A base is
 * first turned back into a Record by record_of so its segments can be copied and shortened. url_of
 * then joins the final Record into path text and writes href. States report errors as C strings,
 * which run() turns into a failed Result.
 */
#include "common/url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "common/unicode.h"

namespace orvek {

namespace {

// Marks the end of input; it lies above every Unicode code point, so no real character equals it.
constexpr char32_t kEof = 0xFFFFFFFF;

bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alnum(char32_t c) { return is_alpha(c) || is_digit(c); }
char32_t to_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Meaningful only for a character that passed is_hex; letters of either case map to 10 through 15.
unsigned hex_value(char32_t c) {
  if (is_digit(c)) return c - '0';
  return to_lower(c) - 'a' + 10;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// Invalid UTF-8 becomes U+FFFD, as a browser's decoder would hand it over.
std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    if (auto c = next_utf8(text, pos)) {
      out.push_back(*c);
    } else {
      out.push_back(0xFFFD);
      // next_utf8 left pos unchanged, so exactly one byte is skipped and each invalid byte becomes
      // its own U+FFFD.
      ++pos;
    }
  }
  return out;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// The port state stores a port equal to this as absent, so default ports never show up in href.
std::optional<std::uint16_t> default_port_of(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// ---- Percent-encoding ------------------------------------------------------

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Every set encodes C0 controls, DEL and all non-ASCII. Each wider set adds printable characters
// to a narrower one: special_query and path build on query, and userinfo builds on path.
bool in_encode_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return in_encode_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
      return in_encode_set(c, EncodeSet::query) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::userinfo:
      return in_encode_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

// Characters outside the set are printable ASCII and go out unchanged. Others become one
// upper-case %XX per UTF-8 byte, so U+00E9 gives %C3%A9.
void append_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  append_utf8(bytes, c);
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
}

// A '%' not followed by two hex digits is copied as it is. The decoded bytes may form invalid
// UTF-8, which parse_domain checks afterwards.
std::string percent_decode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// ---- Hosts -----------------------------------------------------------------

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  // Domains also forbid C0 controls, '%' and DEL. The check runs after percent-decoding, so a
  // "%25" that decodes to '%' is rejected.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

using Ipv6Address = std::array<std::uint16_t, 8>;

// Reads the dotted-quad tail of an IPv6 address into pieces 6 and 7.
bool parse_ipv6_ipv4_tail(std::u32string_view in, std::size_t& p, Ipv6Address& address,
                          int& piece_index) {
  const auto at = [&] { return p < in.size() ? in[p] : kEof; };
  // The four numbers fill two pieces, so the tail must start at piece 6 or earlier.
  if (piece_index > 6) return false;
  int numbers_seen = 0;
  while (at() != kEof) {
    int piece = -1;
    if (numbers_seen > 0) {
      if (at() != '.' || numbers_seen >= 4) return false;
      ++p;
    }
    if (!is_digit(at())) return false;
    while (is_digit(at())) {
      const int n = static_cast<int>(at() - '0');
      if (piece == -1) {
        piece = n;
      } else if (piece == 0) {
        // A number that starts with 0 may not continue, so "01" fails.
        return false;
      } else {
        piece = piece * 10 + n;
      }
      if (piece > 255) return false;
      ++p;
    }
    address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + piece);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
  }
  return numbers_seen == 4;
}

// Fills up to eight 16-bit pieces. compress records the piece index where "::" stood, and the
// pieces read after it are moved to the end once the input is used up.
std::optional<Ipv6Address> parse_ipv6(std::u32string_view in) {
  Ipv6Address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&] { return p < in.size() ? in[p] : kEof; };
  // A leading ':' is allowed only as part of "::".
  if (at() == ':') {
    if (p + 1 >= in.size() || in[p + 1] != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at() != kEof) {
    if (piece_index == 8) return std::nullopt;
    if (at() == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth one leaves the pointer on a hex digit, which
    // fails below.
    while (length < 4 && is_hex(at())) {
      value = value * 0x10 + hex_value(at());
      ++p;
      ++length;
    }
    if (at() == '.') {
      if (length == 0) return std::nullopt;
      // Rewinds over the digits just read, so the tail parser sees them as its first decimal
      // number.
      p -= length;
      if (!parse_ipv6_ipv4_tail(in, p, address, piece_index)) return std::nullopt;
      break;
    }
    if (at() == ':') {
      ++p;
      // A single ':' may not end the address.
      if (at() == kEof) return std::nullopt;
    } else if (at() != kEof) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Example "::1": compress is 1 and piece 1 holds 1. With one swap it moves to piece 7, and
    // piece 1 becomes 0.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // Without "::" all eight pieces must be given.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces becomes "::".
  int compress = -1;
  // Starting at 1 means a lone zero piece is written as "0"; the strict > keeps the first of
  // several equally long runs.
  int best = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = (j == i) ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      // At the start "::" is written whole; elsewhere the previous piece already wrote one ':'.
      // Example: pieces 1,0,0,0,0,0,0,0 give "[1::]".
      out += (i == 0) ? "::" : ":";
      i += best - 1;
      continue;
    }
    std::string piece;
    // Writes lower-case hex without leading zeros; the empty check makes a zero piece "0".
    for (unsigned v = address[i]; v != 0 || piece.empty(); v >>= 4) {
      piece.insert(piece.begin(), kHex[v & 0xF]);
    }
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// One part of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x");
// values past 2^32 saturate, which is enough to reject them.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  unsigned radix = 10;
  // A bare "0x" leaves nothing to read and yields 0.
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    radix = 16;
    in.remove_prefix(2);
  } else if (in.size() >= 2 && in[0] == '0') {
    radix = 8;
    in.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char ch : in) {
    const char32_t c = static_cast<unsigned char>(ch);
    // In octal only the digits 0–7 are accepted.
    const bool ok = radix == 16 ? is_hex(c) : (is_digit(c) && c - '0' < radix);
    if (!ok) return std::nullopt;
    // The cap at 2^33 keeps value * radix within 64 bits (at most 2^37) and still lies above any
    // value parse_ipv4 accepts.
    value = std::min<std::uint64_t>(value * radix + hex_value(c), std::uint64_t{1} << 33);
  }
  return value;
}

// Always returns at least one part. "a..b" gives an empty middle part, and a trailing dot gives an
// empty last part.
std::vector<std::string_view> split_dots(std::string_view in) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = in.find('.', start);
    parts.push_back(in.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Decides whether a host must be read as IPv4. It looks at the last label, ignoring one empty
// label left by a final dot. The label counts as a number if it is all decimal digits or a valid
// IPv4 number such as "0x1F".
bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("IPv4 address with too many parts");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return fail("invalid IPv4 address");
    numbers.push_back(*n);
  }
  // Every part but the last must fit one byte; the last part fills the remaining bytes.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  // The last number may use 5 − count bytes: below 256 with four parts, below 2^32 with one part.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("IPv4 address out of range");
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// Hosts of non-special schemes are kept as text, with only C0 controls and non-ASCII
// percent-encoded; no IPv4 or domain rules apply to them.
Result<std::string> parse_opaque_host(std::u32string_view in) {
  std::string out;
  for (char32_t c : in) {
    if (is_forbidden_host_code_point(c)) return fail("forbidden code point in host");
    append_encoded(out, c, EncodeSet::c0_control);
  }
  return out;
}

Result<std::string> parse_domain(std::u32string_view in) {
  // Percent-decoding comes first, so an encoded forbidden character or dot is checked like a
  // literal one. Only ASCII is accepted and lower-cased, and a host whose last label is numeric
  // becomes a dotted-quad IPv4 address.
  const std::string decoded = percent_decode(to_utf8(in));
  if (!is_valid_utf8(decoded)) return fail("invalid UTF-8 in host");
  std::string domain;
  for (char ch : decoded) {
    if (static_cast<unsigned char>(ch) >= 0x80) return fail(kUrlIdnaUnsupported);
    domain.push_back(static_cast<char>(to_lower(static_cast<unsigned char>(ch))));
  }
  if (domain.empty()) return fail("empty host");
  for (char ch : domain) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) {
      return fail("forbidden code point in host");
    }
  }
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

Result<std::string> parse_host(std::u32string_view in, bool special) {
  // A leading '[' marks an IPv6 literal, returned in brackets in its shortest form.
  if (!in.empty() && in.front() == '[') {
    if (in.back() != ']') return fail("unclosed IPv6 address");
    auto address = parse_ipv6(in.substr(1, in.size() - 2));
    if (!address) return fail("invalid IPv6 address");
    return serialize_ipv6(*address);
  }
  if (!special) return parse_opaque_host(in);
  return parse_domain(in);
}

// ---- Paths -----------------------------------------------------------------

bool is_windows_drive_letter(std::u32string_view s) {
  // Accepts both "C:" and "C|".
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// The drive letter must be the whole text or be followed by a separator, query or fragment: "C:/x"
// counts, "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// b must be lower-case ASCII. Only a's letters are folded, so "%2E" matches "%2e".
bool equals_ignoring_case(std::u32string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

bool is_single_dot(std::u32string_view s) { return s == U"." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot(std::u32string_view s) {
  return s == U".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// ---- The parser ------------------------------------------------------------

struct Record {
  std::string scheme, username, password;
  // An absent host differs from an empty one: file URLs get an empty host, and url_of writes "//"
  // only when a host is present.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  // Path segments without their slashes. They are used unless has_opaque_path is set; then
  // opaque_path holds the whole path text.
  std::vector<std::string> path;
  std::string opaque_path;
  bool has_opaque_path = false;
  std::optional<std::string> query, fragment;

  bool special() const { return is_special_scheme(scheme); }

  // Drops the last segment, except that a file URL's lone drive letter such as "C:" is kept, so
  // ".." cannot climb above the drive.
  void shorten_path() {
    if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) path.pop_back();
  }
};

// Rebuilds segments from the Url's path text by splitting what follows the leading '/' at every
// '/'. "/a/b" gives [a, b], "/" gives one empty segment, and an empty path gives none.
Record record_of(const Url& url) {
  Record r;
  r.scheme = url.scheme;
  r.username = url.username;
  r.password = url.password;
  r.host = url.host;
  r.port = url.port;
  r.query = url.query;
  r.fragment = url.fragment;
  r.has_opaque_path = url.has_opaque_path;
  if (url.has_opaque_path) {
    r.opaque_path = url.path;
  } else if (!url.path.empty()) {
    std::string_view rest = std::string_view(url.path).substr(1);
    for (;;) {
      const auto slash = rest.find('/');
      r.path.emplace_back(rest.substr(0, slash));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  return r;
}

// Joins the segments back with a '/' before each one. href is the scheme, then "//" with
// credentials, host and port only when a host exists, then the path, "?query" and "#fragment".
Url url_of(Record&& r) {
  Url url;
  url.scheme = std::move(r.scheme);
  url.username = std::move(r.username);
  url.password = std::move(r.password);
  url.host = std::move(r.host);
  url.port = r.port;
  url.query = std::move(r.query);
  url.fragment = std::move(r.fragment);
  url.has_opaque_path = r.has_opaque_path;
  if (r.has_opaque_path) {
    url.path = std::move(r.opaque_path);
  } else {
    for (const auto& segment : r.path) url.path += "/" + segment;
  }

  std::string& href = url.href;
  href = url.scheme + ":";
  if (url.host) {
    href += "//";
    if (!url.username.empty() || !url.password.empty()) {
      href += url.username;
      if (!url.password.empty()) href += ":" + url.password;
      href += "@";
    }
    href += *url.host;
    // A port equal to the scheme's default was stored as absent and so is not written.
    if (url.port) href += ":" + std::to_string(*url.port);
  } else if (!r.has_opaque_path && r.path.size() > 1 && r.path[0].empty()) {
    // Keeps "//x" from reading back as a host.
    href += "/.";
  }
  href += url.path;
  if (url.query) href += "?" + *url.query;
  if (url.fragment) href += "#" + *url.fragment;
  return url;
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Keeps the state of one parse: in_ is the cleaned input, p_ the index of the current code point
// c_, and buffer_ collects text that a later character decides about. Each state method reads c_,
// may change state_ and may move p_; run() then advances p_ by one.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : in_(std::move(input)) {
    // The base is copied into a Record, so the relative states can copy and shorten its segments
    // without touching the caller's Url.
    if (base) base_ = record_of(*base);
  }

  // After the last code point there is one more step with c_ = kEof. A state that calls back()
  // there drops p_ below n, so the new state also sees the end. The loop ends only when a step
  // leaves p_ at or past n.
  Result<Url> run() {
    const auto n = static_cast<std::ptrdiff_t>(in_.size());
    for (p_ = 0;; ++p_) {
      c_ = p_ < n ? in_[p_] : kEof;
      if (auto error = step()) return fail(error);
      if (p_ >= n) break;
    }
    return url_of(std::move(url_));
  }

 private:
  using Error = const char*;  // null when the step went well

  Error step() {
    switch (state_) {
      case State::scheme_start:
        return scheme_start();
      case State::scheme:
        return scheme();
      case State::no_scheme:
        return no_scheme();
      case State::special_relative_or_authority:
        return special_relative_or_authority();
      case State::path_or_authority:
        return path_or_authority();
      case State::relative:
        return relative();
      case State::relative_slash:
        return relative_slash();
      case State::special_authority_slashes:
        return special_authority_slashes();
      case State::special_authority_ignore_slashes:
        return special_authority_ignore_slashes();
      case State::authority:
        return authority();
      case State::host:
        return host();
      case State::port:
        return port();
      case State::file:
        return file();
      case State::file_slash:
        return file_slash();
      case State::file_host:
        return file_host();
      case State::path_start:
        return path_start();
      case State::path:
        return path();
      case State::opaque_path:
        return opaque_path();
      case State::query:
        return query();
      case State::fragment:
        return fragment();
    }
    // Reached only if state_ holds a value outside the enum.
    return "internal parser state";
  }

  // The code points after the current one; empty at the last code point or at the end.
  std::u32string_view remaining() const {
    const auto next = static_cast<std::size_t>(p_ + 1);
    return next < in_.size() ? std::u32string_view(in_).substr(next) : std::u32string_view();
  }
  // The input from the current code point on, used for drive-letter look-ahead.
  std::u32string_view rest_from_pointer() const {
    return std::u32string_view(in_).substr(static_cast<std::size_t>(p_));
  }
  // A backslash counts as a slash only for special schemes, so this depends on url_.scheme already
  // being set.
  bool is_slash() const { return c_ == '/' || (url_.special() && c_ == '\\'); }
  bool ends_authority() const { return c_ == kEof || c_ == '?' || c_ == '#' || is_slash(); }
  // The loop's ++p_ then revisits the same code point in the new state.
  void back() { --p_; }

  Error scheme_start() {
    if (is_alpha(c_)) {
      buffer_ += to_lower(c_);
      state_ = State::scheme;
    } else {
      state_ = State::no_scheme;
      back();
    }
    return nullptr;
  }

  Error scheme() {
    if (is_alnum(c_) || c_ == '+' || c_ == '-' || c_ == '.') {
      buffer_ += to_lower(c_);
      return nullptr;
    }
    // Not a scheme after all, as in "a b". The buffer is dropped, and p_ = -1 restarts the input
    // from its first code point in no_scheme.
    if (c_ != ':') {
      buffer_.clear();
      state_ = State::no_scheme;
      p_ = -1;
      return nullptr;
    }
    url_.scheme = to_utf8(buffer_);
    buffer_.clear();
    if (url_.scheme == "file") {
      state_ = State::file;
    } else if (url_.special() && base_ && base_->scheme == url_.scheme) {
      state_ = State::special_relative_or_authority;
    } else if (url_.special()) {
      state_ = State::special_authority_slashes;
    } else if (!remaining().empty() && remaining()[0] == '/') {
      state_ = State::path_or_authority;
      ++p_;
    } else {
      // Anything else, like "mailto:x", has an opaque path.
      url_.has_opaque_path = true;
      state_ = State::opaque_path;
    }
    return nullptr;
  }

  Error no_scheme() {
    // A base with an opaque path can only supply a fragment-only reference such as "#x".
    if (!base_ || (base_->has_opaque_path && c_ != '#')) return "relative URL without a base";
    if (base_->has_opaque_path) {
      url_.scheme = base_->scheme;
      url_.has_opaque_path = true;
      url_.opaque_path = base_->opaque_path;
      url_.query = base_->query;
      // The '#' just read is consumed because there is no back().
      url_.fragment = "";
      state_ = State::fragment;
    } else {
      state_ = base_->scheme == "file" ? State::file : State::relative;
      back();
    }
    return nullptr;
  }

  Error special_relative_or_authority() {
    // "//" after the scheme starts an authority even when the base shares the scheme; anything
    // else is read relative to the base.
    if (c_ == '/' && !remaining().empty() && remaining()[0] == '/') {
      state_ = State::special_authority_ignore_slashes;
      ++p_;
    } else {
      state_ = State::relative;
      back();
    }
    return nullptr;
  }

  Error path_or_authority() {
    if (c_ == '/') {
      state_ = State::authority;
    } else {
      state_ = State::path;
      back();
    }
    return nullptr;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  Error relative() {
    // The scheme is set before is_slash(), so a backslash counts as a slash for a special base.
    url_.scheme = base_->scheme;
    if (is_slash()) {
      state_ = State::relative_slash;
      return nullptr;
    }
    // Nothing but a query, fragment or path follows, so the base's authority, path and query are
    // inherited and then replaced by what comes next.
    copy_authority_from_base();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c_ == '?') {
      url_.query = "";
      state_ = State::query;
    } else if (c_ == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    } else if (c_ != kEof) {
      // A relative path replaces the base's query and last segment: base "/a/b" with input "c"
      // gives "/a/c".
      url_.query.reset();
      url_.shorten_path();
      state_ = State::path;
      back();
    }
    return nullptr;
  }

  // After one slash, special schemes treat a second '/' or '\' as the start of an authority.
  // Otherwise the base's authority stays and the rest is an absolute path.
  Error relative_slash() {
    if (url_.special() && (c_ == '/' || c_ == '\\')) {
      state_ = State::special_authority_ignore_slashes;
    } else if (c_ == '/') {
      state_ = State::authority;
    } else {
      copy_authority_from_base();
      state_ = State::path;
      back();
    }
    return nullptr;
  }

  // Expects "//". If it is not there, back() lets the next state skip whatever slashes there are.
  Error special_authority_slashes() {
    state_ = State::special_authority_ignore_slashes;
    if (c_ == '/' && !remaining().empty() && remaining()[0] == '/') {
      ++p_;
    } else {
      back();
    }
    return nullptr;
  }

  // Skips any run of '/' and '\' before the authority.
  Error special_authority_ignore_slashes() {
    if (c_ != '/' && c_ != '\\') {
      state_ = State::authority;
      back();
    }
    return nullptr;
  }

  // Buffers text until the authority ends. Each '@' moves the buffer into username and password,
  // split at the first ':' of the credentials.
  Error authority() {
    if (c_ == '@') {
      // A later '@' belongs to the credentials: "a@b@c" gives username "a%40b" and host "c".
      if (at_sign_seen_) buffer_.insert(0, U"%40");
      at_sign_seen_ = true;
      for (char32_t c : buffer_) {
        if (c == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_encoded(password_token_seen_ ? url_.password : url_.username, c,
                       EncodeSet::userinfo);
      }
      buffer_.clear();
    } else if (ends_authority()) {
      if (at_sign_seen_ && buffer_.empty()) return "credentials without a host";
      // Rewinds to just before the buffered text, so the host state re-reads only what came after
      // the last '@'. Example: after "a@", a buffer "b" ending at '/' moves p_ back two, onto the
      // '@'.
      p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_ += c_;
    }
    return nullptr;
  }

  Error host() {
    // A ':' inside brackets belongs to an IPv6 literal; outside them it starts the port.
    if (c_ == ':' && !inside_brackets_) {
      if (buffer_.empty()) return "missing host";
      return take_host(State::port);
    }
    if (ends_authority()) {
      back();
      if (url_.special() && buffer_.empty()) return "missing host";
      return take_host(State::path_start);
    }
    if (c_ == '[') inside_brackets_ = true;
    if (c_ == ']') inside_brackets_ = false;
    buffer_ += c_;
    return nullptr;
  }

  Error take_host(State next) {
    auto host = parse_host(buffer_, url_.special());
    if (!host) return host_error(host.error());
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = next;
    return nullptr;
  }

  // Keeps the host parser's reason, which outlives this call.
  Error host_error(const std::string& reason) {
    host_error_ = reason;
    return host_error_.c_str();
  }

  Error port() {
    if (is_digit(c_)) {
      buffer_ += c_;
      return nullptr;
    }
    // Any character other than a digit or an end of the authority fails, as in "x:8a".
    if (!ends_authority()) return "invalid port";
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char32_t d : buffer_) {
        // Checked after each digit, so value stays below 655360 and cannot overflow; "65536"
        // fails.
        value = value * 10 + (d - '0');
        if (value > 65535) return "port out of range";
      }
      const auto port = static_cast<std::uint16_t>(value);
      // A default port, like 80 for http, is stored as absent.
      url_.port = (port == default_port_of(url_.scheme)) ? std::nullopt : std::optional(port);
      buffer_.clear();
    }
    state_ = State::path_start;
    back();
    return nullptr;
  }

  Error file() {
    url_.scheme = "file";
    // File URLs always have a host, empty unless one is given or inherited.
    url_.host = "";
    if (c_ == '/' || c_ == '\\') {
      state_ = State::file_slash;
      return nullptr;
    }
    // A file path without a leading slash, read against a file base, inherits that base's host,
    // path and query.
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c_ == '?') {
        url_.query = "";
        state_ = State::query;
        return nullptr;
      }
      if (c_ == '#') {
        url_.fragment = "";
        state_ = State::fragment;
        return nullptr;
      }
      if (c_ == kEof) return nullptr;
      url_.query.reset();
      // A path that starts with a drive letter, like "C:/x", replaces the base path instead of
      // extending it.
      if (!starts_with_windows_drive_letter(rest_from_pointer())) {
        url_.shorten_path();
      } else {
        url_.path.clear();
      }
    }
    state_ = State::path;
    back();
    return nullptr;
  }

  Error file_slash() {
    if (c_ == '/' || c_ == '\\') {
      state_ = State::file_host;
      return nullptr;
    }
    // After a single slash, a file base still lends its host, and its drive-letter segment too
    // unless the input names its own drive.
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path.empty() &&
          is_normalized_windows_drive_letter(base_->path[0])) {
        url_.path.push_back(base_->path[0]);
      }
    }
    state_ = State::path;
    back();
    return nullptr;
  }

  Error file_host() {
    if (!(c_ == kEof || c_ == '/' || c_ == '\\' || c_ == '?' || c_ == '#')) {
      buffer_ += c_;
      return nullptr;
    }
    back();
    if (is_windows_drive_letter(buffer_)) {
      // "file://C:/" names a drive, not a host; the buffer becomes the first segment.
      state_ = State::path;
      return nullptr;
    }
    if (buffer_.empty()) {
      url_.host = "";
      state_ = State::path_start;
      return nullptr;
    }
    auto host = parse_host(buffer_, true);
    if (!host) return host_error(host.error());
    // "localhost" is stored as an empty host.
    url_.host = (*host == "localhost") ? "" : std::move(*host);
    buffer_.clear();
    state_ = State::path_start;
    return nullptr;
  }

  // Special schemes always enter path, consuming one leading slash. Others turn a '?' or '#' right
  // after the authority into a query or fragment and enter path only when something else follows.
  Error path_start() {
    if (url_.special()) {
      state_ = State::path;
      if (c_ != '/' && c_ != '\\') back();
    } else if (c_ == '?') {
      url_.query = "";
      state_ = State::query;
    } else if (c_ == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    } else if (c_ != kEof) {
      state_ = State::path;
      if (c_ != '/') back();
    }
    return nullptr;
  }

  // Collects one segment in buffer_, already percent-encoded. At a slash, '?', '#' or the end, the
  // segment is applied to the path.
  Error path() {
    if (!(c_ == kEof || is_slash() || c_ == '?' || c_ == '#')) {
      std::string encoded;
      append_encoded(encoded, c_, EncodeSet::path);
      // The encoded text is ASCII, so each byte widens to one code point.
      for (char ch : encoded) buffer_ += static_cast<char32_t>(ch);
      return nullptr;
    }
    // ".." drops the last segment, and at the end of the input it leaves an empty one, so
    // "/a/b/.." becomes "/a/".
    if (is_double_dot(buffer_)) {
      url_.shorten_path();
      if (!is_slash()) url_.path.emplace_back();
    } else if (is_single_dot(buffer_)) {
      // "." adds nothing, except an empty last segment at the end: "/a/." becomes "/a/".
      if (!is_slash()) url_.path.emplace_back();
    } else {
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
        // "C|" becomes "C:" when it is the first segment of a file URL.
        buffer_[1] = ':';
      }
      url_.path.push_back(to_utf8(buffer_));
    }
    buffer_.clear();
    if (c_ == '?') {
      url_.query = "";
      state_ = State::query;
    } else if (c_ == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    }
    return nullptr;
  }

  Error opaque_path() {
    if (c_ == '?') {
      url_.query = "";
      state_ = State::query;
    } else if (c_ == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    } else if (c_ == ' ') {
      // A space right before the query or fragment would be lost on a round trip.
      const auto next = remaining();
      const bool before_end = !next.empty() && (next[0] == '?' || next[0] == '#');
      url_.opaque_path += before_end ? "%20" : " ";
    } else if (c_ != kEof) {
      // Only C0 controls and non-ASCII are encoded in an opaque path.
      append_encoded(url_.opaque_path, c_, EncodeSet::c0_control);
    }
    return nullptr;
  }

  Error query() {
    if (c_ == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    } else if (c_ != kEof) {
      // Special schemes also encode the apostrophe in queries.
      append_encoded(*url_.query, c_, url_.special() ? EncodeSet::special_query : EncodeSet::query);
    }
    return nullptr;
  }

  Error fragment() {
    if (c_ != kEof) append_encoded(*url_.fragment, c_, EncodeSet::fragment);
    return nullptr;
  }

  std::u32string in_;
  // Set only when parse_url received a base.
  std::optional<Record> base_;
  Record url_;
  State state_ = State::scheme_start;
  // Holds scheme, credential, host, port or segment text until a later character ends it.
  std::u32string buffer_;
  // Signed so that p_ = -1 and back() at position 0 can step before the first code point.
  std::ptrdiff_t p_ = 0;
  char32_t c_ = kEof;
  // Whether an '@' has been seen; a later '@' then encodes the earlier one into the credentials.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  // Set by the first ':' in the credentials; text after it goes into the password.
  bool password_token_seen_ = false;
  // Owns the text of the last host error while run() turns the returned pointer into a Result.
  std::string host_error_;
};

// Leading and trailing C0 controls and spaces go; tabs and newlines go anywhere.
std::u32string clean_input(std::string_view input) {
  std::u32string points = to_code_points(input);
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && points[begin] <= 0x20) ++begin;
  while (end > begin && points[end - 1] <= 0x20) --end;
  std::u32string out;
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = points[i];
    if (c != 0x09 && c != 0x0A && c != 0x0D) out.push_back(c);
  }
  return out;
}

}  // namespace

// 80 for http and ws, 443 for https and wss, 21 for ftp, none for other schemes.
std::optional<std::uint16_t> Url::default_port() const { return default_port_of(scheme); }

// Cleans the input, then parses it relative to base when base is not null.
Result<Url> parse_url(std::string_view input, const Url* base) {
  return Parser(clean_input(input), base).run();
}

}  // namespace orvek
