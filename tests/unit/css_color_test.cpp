// Colours as CSS text, whatever the process's locale.
#include "platform/shell/css_color.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "comma_locale.h"

namespace orvek {
namespace {

using shell::Color;
using shell::css_rgba;

// Alpha is written as alpha over 255 to three places. For example, 128 gives 0.50196, printed
// 0.502, and 1 gives 0.0039, printed 0.004.
TEST(CssColor, WritesTheChannelsAndAlphaAsAFraction) {
  struct Case {
    Color color;
    const char* css;
  };
  for (const Case& c :
       {Case{{255, 255, 255, 255}, "rgba(255,255,255,1.000)"},
        Case{{0, 0, 0, 0}, "rgba(0,0,0,0.000)"}, Case{{18, 52, 86, 128}, "rgba(18,52,86,0.502)"},
        Case{{1, 2, 3, 1}, "rgba(1,2,3,0.004)"}}) {
    EXPECT_EQ(css_rgba(c.color), c.css);
  }
}

// Checks all 256 alpha values against snprintf's %.3f, so the output rounds exactly as printf
// does.
TEST(CssColor, AlphaIsRoundedAsPrintfRoundsIt) {
  for (int alpha = 0; alpha <= 255; ++alpha) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%.3f", alpha / 255.0);
    const Color color{7, 8, 9, static_cast<std::uint8_t>(alpha)};
    EXPECT_EQ(css_rgba(color), std::string("rgba(7,8,9,") + expected + ")") << alpha;
  }
}

TEST(CssColor, ADecimalCommaLocaleLeavesThePoint) {
  const std::string name = test::find_comma_locale();
  if (name.empty()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  test::ScopedLocale locale(name);
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.3f", 1.0);
  // This proves the comma locale took effect before the colour text is checked for a point.
  ASSERT_STREQ(printed, "1,000") << name;  // what CSS parsers refuse
  EXPECT_EQ(css_rgba({255, 255, 255, 255}), "rgba(255,255,255,1.000)") << name;
  EXPECT_EQ(css_rgba({18, 52, 86, 128}), "rgba(18,52,86,0.502)") << name;
}

}  // namespace
}  // namespace orvek
