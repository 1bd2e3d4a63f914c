/*
 * Checks that parse_semver, to_string and compare_versions agree with one another. Parsing splits
 * text into three numbers plus dot-separated pre-release and build identifiers, and writing a
 * parsed value back gives the same text. Malformed text is refused, and comparison gives a strict
 * total order in which build metadata also counts.
 */
#include "common/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvek {
namespace {

// On failure this records a non-fatal failure with the parser's error and returns a default
// SemVer, so the rest of the test still runs.
SemVer must_parse(const std::string& text) {
  auto v = parse_semver(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error());
  return v ? *v : SemVer{};
}

TEST(SemverTest, ParsesAllParts) {
  const SemVer v = must_parse("1.22.333-alpha.7.x-y+build.007.sha-5");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 22u);
  EXPECT_EQ(v.patch, 333u);
  EXPECT_EQ(v.pre, (std::vector<std::string>{"alpha", "7", "x-y"}));
  EXPECT_EQ(v.build, (std::vector<std::string>{"build", "007", "sha-5"}));
}

TEST(SemverTest, WritesBackCanonicalText) {
  // The last case is the largest 64-bit major number, so writing must not lose or wrap digits.
  for (const char* text : {"0.1.5", "0.1.6-beta", "1.0.0-rc.1+build.1", "2.0.0+20130313144700",
                           "18446744073709551615.0.0"}) {
    EXPECT_EQ(to_string(must_parse(text)), text);
  }
}

TEST(SemverTest, RefusesMalformedText) {
  // Covers missing or extra parts, leading zeros, surrounding space or a prefix, empty
  // identifiers, characters other than letters, digits and hyphen, a sign, and a major number one
  // past the 64-bit maximum.
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", " 1.2.3", "1.2.3 ",
        "1.2.3-", "1.2.3+", "1.2.3-a..b", "1.2.3-01", "1.2.3-a_b", "1.2.3+a..b", "1.-2.3",
        "18446744073709551616.0.0", "1.2.x"}) {
    EXPECT_FALSE(parse_semver(text).has_value()) << '"' << text << '"';
  }
}

TEST(SemverTest, AllowsLeadingZerosOnlyInBuildMetadata) {
  EXPECT_TRUE(parse_semver("1.0.0+001").has_value());
  EXPECT_TRUE(parse_semver("1.0.0-0a").has_value());  // alphanumeric, not numeric
  EXPECT_FALSE(parse_semver("1.0.0-001").has_value());
}

// Each list is in strictly increasing order.
TEST(SemverTest, PrecedenceChains) {
  // Numeric identifiers compare by value even past 64 bits and rank below alphanumeric ones. A
  // pre-release ranks below its release, build metadata decides only after everything else, and
  // "+007" ranks below "+7".
  const std::vector<std::vector<const char*>> chains = {
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
       "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
      {"1.0.0", "2.0.0", "2.1.0", "2.1.1"},
      {"0.1.5", "0.1.6-beta", "0.1.6"},
      {"1.0.0-2", "1.0.0-10", "1.0.0-a"},
      {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
      {"1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+10.a", "1.0.0+a"},
      {"1.0.0+007", "1.0.0+7"},
      {"1.0.0-rc.1+zzz", "1.0.0+aaa"},
  };
  for (const auto& chain : chains) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      const SemVer lo = must_parse(chain[i]), hi = must_parse(chain[i + 1]);
      // Checking both directions confirms that the order is antisymmetric.
      EXPECT_EQ(compare_versions(lo, hi), std::strong_ordering::less)
          << chain[i] << " < " << chain[i + 1];
      EXPECT_EQ(compare_versions(hi, lo), std::strong_ordering::greater)
          << chain[i + 1] << " > " << chain[i];
    }
  }
}

TEST(SemverTest, OnlyIdenticalVersionsAreEqual) {
  for (const char* text : {"0.1.5", "1.0.0-alpha.1", "1.0.0-rc.1+build.5"}) {
    EXPECT_EQ(compare_versions(must_parse(text), must_parse(text)), std::strong_ordering::equal);
  }
}

}  // namespace
}  // namespace orvek
