/*
 * Parses, writes and orders semantic version strings. parse_semver first cuts build metadata off
 * at the first '+', then pre-release identifiers at the first '-', and reads the three numbers
 * from what is left; to_string writes the parts back in the same order. compare_versions ranks the
 * three numbers, then a release above a pre-release, then the pre-release lists and finally the
 * build lists, each compared identifier by identifier.
 */
#include "common/semver.h"

#include <limits>

namespace orvek {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return !s.empty();
}

// Rejects empty text, any non-digit, and a leading zero unless the number is just "0".
Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (!all_digits(text)) return fail("invalid " + std::string(what) + " number");
  if (text.size() > 1 && text[0] == '0') {
    return fail("leading zero in " + std::string(what) + " number");
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Ensures value * 10 + digit still fits 64 bits, so 18446744073709551616 (2^64) fails here
    // instead of wrapping.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return fail(std::string(what) + " number is too large");
    }
    value = value * 10 + digit;
  }
  return value;
}

// Splits "a.b.c" into identifiers; numeric pre-release identifiers may not
// carry leading zeros, build identifiers may.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Empty parts fail, so "a..b", a leading or trailing dot, and nothing after the '-' or '+' are
    // all rejected.
    if (part.empty()) return fail("empty identifier");
    for (char c : part) {
      if (!is_identifier_char(c)) return fail("invalid character in identifier");
    }
    // "01" is rejected as a pre-release identifier, while "0" and "0a" pass.
    if (pre_release && part.size() > 1 && part[0] == '0' && all_digits(part)) {
      return fail("leading zero in numeric pre-release identifier");
    }
    out.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Digit strings of any length, compared by value; equal values written with
// different leading zeros fall back to the text so that only equal texts tie.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // All-zero text strips to empty, so "0" and "000" both compare as the shortest value.
  const auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  const std::string_view sa = strip(a), sb = strip(b);
  // After stripping, a longer digit string is the larger number.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  if (const auto c = sa.compare(sb); c != 0) return c <=> 0;
  // Build identifiers "01" and "1" have the same value; the texts then decide, and "01" sorts
  // first.
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) return compare_numeric(a, b);
  // Numeric identifiers rank below alphanumeric ones.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier_lists(const std::vector<std::string>& a,
                                              const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the shorter ranks lower: "alpha" comes before
  // "alpha.1".
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '.';
    out += p;
  }
  return out;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // '+' is split off first because build identifiers may contain '-': "1.0.0-a-1+b-2" gives build
  // [b-2], then pre-release [a-1].
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(core.substr(plus + 1), false);
    if (!build) return fail("build metadata: " + build.error());
    v.build = std::move(*build);
    core = core.substr(0, plus);
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(dash + 1), true);
    if (!pre) return fail("pre-release: " + pre.error());
    v.pre = std::move(*pre);
    core = core.substr(0, dash);
  }
  const std::size_t dot1 = core.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : core.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return fail("expected MAJOR.MINOR.PATCH");
  auto major = parse_number(core.substr(0, dot1), "major");
  if (!major) return fail(major.error());
  auto minor = parse_number(core.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return fail(minor.error());
  auto patch = parse_number(core.substr(dot2 + 1), "patch");
  if (!patch) return fail(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string to_string(const SemVer& v) {
  std::string out =
      std::to_string(v.major) + '.' + std::to_string(v.minor) + '.' + std::to_string(v.patch);
  if (!v.pre.empty()) out += '-' + join(v.pre);
  if (!v.build.empty()) out += '+' + join(v.build);
  return out;
}

std::strong_ordering compare_versions(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major <=> b.major;
  if (a.minor != b.minor) return a.minor <=> b.minor;
  if (a.patch != b.patch) return a.patch <=> b.patch;
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto c = compare_identifier_lists(a.pre, b.pre); c != 0) return c;
  // Equal precedence falls back to build metadata, so "1.0.0+a" and "1.0.0+b" do not compare
  // equal.
  return compare_identifier_lists(a.build, b.build);
}

}  // namespace orvek
