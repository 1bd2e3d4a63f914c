#include "common/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace orvek {
namespace {

TEST(TrimWhiteSpaceTest, TrimsUnicodeWhiteSpaceAtBothEnds) {
  const std::string long_text(1000, 'A');
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  abc  ", "abc"},
      {"abcdefghij  ", "abcdefghij"},
      {"abcdefgh ijklmnop\xE3\x80\x80", "abcdefgh ijklmnop"},  // ends in U+3000
      {"\xC2\xA0"
       "abcdefghijklmnop\xC2\x85",
       "abcdefghijklmnop"},  // U+00A0, U+0085
      {"abcdefgh~~~~~~~~\x7F", "abcdefgh~~~~~~~~\x7F"},
      {" " + long_text + "\r\n", long_text},
      // Text that is not UTF-8 keeps its end as it is.
      {" abcdefghijkl\xFF  ", "abcdefghijkl\xFF  "},
      {" " + long_text + "\xC3  ", long_text + "\xC3  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.want);
  }
}

}  // namespace
}  // namespace orvek
