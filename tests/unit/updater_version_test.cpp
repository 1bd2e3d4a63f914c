#include <gtest/gtest.h>

#include <string>

#include "platform/updater/version_rule.h"

namespace orvek {
namespace {

struct RuleCase {
  const char* offered;
  const char* current;
  bool newer;
  bool differ;
};

class VersionRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(VersionRuleTest, DecidesAsSemverPrecedence) {
  const RuleCase& c = GetParam();
  auto offered = parse_update_version(c.offered);
  auto current = parse_update_version(c.current);
  ASSERT_TRUE(offered.has_value()) << offered.error();
  ASSERT_TRUE(current.has_value()) << current.error();
  EXPECT_EQ(is_newer_version(*offered, *current), c.newer) << c.offered << " vs " << c.current;
  EXPECT_EQ(versions_differ(*offered, *current), c.differ) << c.offered << " vs " << c.current;
}

INSTANTIATE_TEST_SUITE_P(Table, VersionRuleTest,
                         ::testing::Values(RuleCase{"0.1.5", "0.1.5", false, false},
                                           RuleCase{"v0.2.0", "0.1.5", true, true},
                                           RuleCase{"vvv0.2.0", "0.1.5", true, true},
                                           RuleCase{"0.1.4", "0.1.5", false, true},
                                           RuleCase{"0.1.6-beta", "0.1.5", true, true},
                                           RuleCase{"0.1.6-beta", "0.1.6", false, true},
                                           RuleCase{"1.0.0-alpha.1", "1.0.0-alpha", true, true},
                                           RuleCase{"1.0.0-alpha.beta", "1.0.0-alpha.1", true,
                                                    true},
                                           RuleCase{"1.0.0-beta", "1.0.0-alpha.beta", true, true},
                                           RuleCase{"1.0.0-beta.11", "1.0.0-beta.2", true, true},
                                           RuleCase{"1.0.0-rc.1", "1.0.0-beta.11", true, true},
                                           RuleCase{"1.0.0", "1.0.0-rc.1", true, true},
                                           RuleCase{"0.1.5+build.2", "0.1.5+build.1", true, true},
                                           RuleCase{"0.1.5+build.1", "0.1.5", true, true},
                                           RuleCase{"0.1.5", "0.1.5+build.1", false, true}));

TEST(UpdateVersionTest, DropsLeadingVsAndWritesCanonicalText) {
  auto version = parse_update_version("v0.2.0");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(to_string(*version), "0.2.0");
}

TEST(UpdateVersionTest, RefusesTextThatIsNoVersion) {
  for (const char* text : {"", "v", "V0.2.0", "0.2", "latest", " 0.2.0"}) {
    EXPECT_FALSE(parse_update_version(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace orvek
