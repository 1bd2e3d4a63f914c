/*
 * Checks GlobPattern against a table of pattern and text pairs covering literals, `*`, `?`,
 * bracket sets with ranges and negation, and backslash escapes. It then checks that malformed
 * patterns fail to compile and that a pattern with many stars still finishes on a long text that
 * cannot match.
 */
#include "common/glob.h"

#include <gtest/gtest.h>

namespace orvek {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(GlobPattern, Matches) {
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "any label", true},
      {"main-*", "main-", true},
      {"main-*", "main-popup-2", true},
      {"main-*", "other-main-1", false},
      {"*-*-end", "a-b-c-end", true},
      {"*a*b", "xaybzb", true},
      {"*a*b", "xaybzbc", false},
      {"w?n", "win", true},
      {"w?n", "wn", false},
      {"w?n", "wön", true},  // one character, two bytes
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[a-c0-9]", "7", true},
      {"[a-c0-9]", "d", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[\\]x]", "]", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
      {"\\[x]", "[x]", true},
  };
  // Each pattern must compile, give the expected result for its text, and report its source
  // unchanged through text().
  for (const auto& c : cases) {
    auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern << ": " << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " vs \"" << c.text << "\"";
    EXPECT_EQ(glob->text(), c.pattern);
  }
}

TEST(GlobPattern, RejectsMalformedPatterns) {
  // Unclosed brackets (a `]` right after `[` or `[!` is a member, so "[]" stays open), a dangling
  // range and a trailing backslash are each refused.
  for (const char* pattern : {"[", "[abc", "main[", "[!", "[]", "[a-", "x\\"}) {
    EXPECT_FALSE(GlobPattern::compile(pattern)) << pattern;
  }
}

TEST(GlobPattern, ManyStarsStayFast) {
  auto glob = GlobPattern::compile("*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob);
  // 4000 'a's with no 'b' can never match; the test has no timeout of its own, so only its run
  // time exposes a matcher that retries every split of the eight stars.
  EXPECT_FALSE(glob->matches(std::string(4000, 'a')));
}

}  // namespace
}  // namespace orvek
