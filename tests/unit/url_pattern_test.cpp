#include "common/url_pattern.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace orvek {
namespace {

UrlPattern compile_text(const std::string& text) {
  auto init = parse_url_pattern_constructor(text);
  EXPECT_TRUE(init) << text << ": " << init.error();
  auto pattern = UrlPattern::compile(init.value_or(UrlPatternInit{}));
  EXPECT_TRUE(pattern) << text << ": " << pattern.error();
  return pattern.value_or(UrlPattern{});
}

bool matches(const UrlPattern& pattern, const std::string& url_text) {
  auto url = parse_url(url_text);
  EXPECT_TRUE(url) << url_text << ": " << url.error();
  return url && pattern.matches(*url);
}

std::string show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "absent"; }

TEST(UrlPatternConstructor, SplitsComponents) {
  struct Case {
    const char* text;
    std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
  };
  const std::nullopt_t none = std::nullopt;
  const Case cases[] = {
      {"https://tolvaorvek.com", "https", none, none, "tolvaorvek.com", "", none, none, none},
      {"https://tolvaorvek.com/*", "https", none, none, "tolvaorvek.com", "", "/*", none, none},
      {"https://tolvaorvek.com:8443/api/v1?x#y", "https", none, none, "tolvaorvek.com", "8443",
       "/api/v1", "x", "y"},
      {"https://tolvaorvek.com#top", "https", none, none, "tolvaorvek.com", "", "/", "", "top"},
      {"https://me@[\\:\\:1]:8080", "https", "me", none, "[\\:\\:1]", "8080", none, none, none},
      {"https://a\\:b@h\\?q", "https", "a", "b", "h", "", "/", "q", none},
      {"mailto:*@tolvaorvek.com", "mailto", none, none, "", "", "*@tolvaorvek.com", none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto init = parse_url_pattern_constructor(c.text);
    ASSERT_TRUE(init) << init.error();
    EXPECT_EQ(show(init->protocol), show(c.protocol));
    EXPECT_EQ(show(init->username), show(c.username));
    EXPECT_EQ(show(init->password), show(c.password));
    EXPECT_EQ(show(init->hostname), show(c.hostname));
    EXPECT_EQ(show(init->port), show(c.port));
    EXPECT_EQ(show(init->pathname), show(c.pathname));
    EXPECT_EQ(show(init->search), show(c.search));
    EXPECT_EQ(show(init->hash), show(c.hash));
  }
}

TEST(UrlPatternCompile, NormalisesLikeTheUrlParser) {
  const auto pattern = compile_text("HTTPS://TolvaOrvek.COM:443/a b/*");
  EXPECT_EQ(pattern.parts().protocol, "https");
  EXPECT_EQ(pattern.parts().hostname, "tolvaorvek.com");
  EXPECT_EQ(pattern.parts().port, "");
  EXPECT_EQ(pattern.parts().pathname, "/a%20b/*");
  EXPECT_EQ(pattern.parts().username, "*");
  EXPECT_EQ(pattern.parts().search, "*");
}

TEST(UrlPatternCompile, RefusesWhatItCannotMatchFaithfully) {
  for (const char* text :
       {"tolvaorvek.com/*", "/path", "https://(www.)?tolvaorvek.com",
        "https://{www.}?tolvaorvek.com", "https://tolvaorvek.com/:id", "https://tolvaorvek.com/*?x",
        "https://tolvaorvek.com/a+", "data:text/*", "https://[::1", "https://tolvaorvek.com:44x",
        "https://bad host/", "https://bücher.example/", "https://tolvaorvek.com/\\"}) {
    auto init = parse_url_pattern_constructor(text);
    const bool refused = !init || !UrlPattern::compile(*init);
    EXPECT_TRUE(refused) << text;
  }
}

// The site origin as the access policy writes it, in both its forms.
TEST(UrlPatternMatch, SiteOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"https://tolvaorvek.com", true},
      {"https://tolvaorvek.com/", true},
      {"https://tolvaorvek.com/exams/2024/part/3", true},
      {"https://tolvaorvek.com/exam?id=3&x=y", true},
      {"https://tolvaorvek.com/exam#question-4", true},
      {"https://TolvaOrvek.COM:443/", true},
      {"https://user:secret@tolvaorvek.com/", true},
      {"https://tolvaorvek.com:8443/", false},
      {"https://www.tolvaorvek.com/", false},
      {"http://tolvaorvek.com/", false},
      {"https://app.tolvaorvek.com/", false},
      {"https://tolvaorvek.com.evil.example/", false},
      {"http://localhost/", false},
      {"orvek://localhost/", false},
      {"http://orvek.localhost/", false},
  };
  for (const char* text : {"https://tolvaorvek.com", "https://tolvaorvek.com/*"}) {
    const auto pattern = compile_text(text);
    for (const auto& [url, want] : cases) {
      EXPECT_EQ(matches(pattern, url), want) << text << " against " << url;
    }
  }
}

TEST(UrlPatternMatch, WildcardInsideComponents) {
  const auto pattern = compile_text("https://*.tolvaorvek.com/api/*/v1");
  const std::pair<const char*, bool> cases[] = {
      {"https://a.tolvaorvek.com/api/x/v1", true},
      {"https://a.b.tolvaorvek.com/api/x/y/v1", true},
      {"https://tolvaorvek.com/api/x/v1", false},
      {"https://a.tolvaorvek.com/api/v1", false},
      {"https://a.tolvaorvek.com/apix/v1", false},
      {"https://a.tolvaorvek.com/other/api/x/v1", false},
      {"https://a.tolvaorvek.com/api/x/v1/more", false},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(matches(pattern, url), want) << url;

  const auto escaped = compile_text("https://tolvaorvek.com/\\*");
  EXPECT_TRUE(matches(escaped, "https://tolvaorvek.com/*"));
  EXPECT_FALSE(matches(escaped, "https://tolvaorvek.com/x"));
}

TEST(UrlPatternMatch, GivenPortIsExact) {
  const auto pattern = compile_text("http://127.0.0.1:8080/*");
  EXPECT_TRUE(matches(pattern, "http://127.0.0.1:8080/x"));
  EXPECT_FALSE(matches(pattern, "http://127.0.0.1/x"));
  EXPECT_FALSE(matches(pattern, "http://127.0.0.1:8081/x"));
}

// ---- web-platform-tests, where they fit this subset --------------------------

// Cases with a single constructor string as pattern, optionally one URL
// string as input. Patterns this matcher refuses as unsupported syntax or
// for a non-ASCII host name are skipped; everything else must agree with the expected components,
// errors and match results.
TEST(UrlPatternMatch, WebPlatformTestsSubset) {
  std::ifstream file(ORVEK_TEST_DATA "/wpt-url/urlpatterntestdata.json");
  ASSERT_TRUE(file) << "missing urlpatterntestdata.json";
  const auto tests = nlohmann::json::parse(file);
  const std::pair<const char*, std::optional<std::string> UrlPatternInit::*> fields[] = {
      {"protocol", &UrlPatternInit::protocol}, {"username", &UrlPatternInit::username},
      {"password", &UrlPatternInit::password}, {"hostname", &UrlPatternInit::hostname},
      {"port", &UrlPatternInit::port},         {"pathname", &UrlPatternInit::pathname},
      {"search", &UrlPatternInit::search},     {"hash", &UrlPatternInit::hash},
  };
  int ran = 0, unsupported = 0;
  for (const auto& test : tests) {
    const auto& pattern_args = test["pattern"];
    if (pattern_args.size() != 1 || !pattern_args[0].is_string()) continue;
    if (test.contains("inputs") && (test["inputs"].size() != 1 || !test["inputs"][0].is_string())) {
      continue;
    }
    const auto text = pattern_args[0].get<std::string>();
    auto init = parse_url_pattern_constructor(text);
    auto pattern = init ? UrlPattern::compile(*init) : Result<UrlPattern>(fail(init.error()));
    if (!pattern &&
        (pattern.error() == kUrlPatternUnsupported || pattern.error() == kUrlIdnaUnsupported)) {
      ++unsupported;
      continue;
    }
    ++ran;
    SCOPED_TRACE(text);
    if (test["expected_obj"] == "error") {
      EXPECT_FALSE(pattern);
      continue;
    }
    ASSERT_TRUE(pattern) << pattern.error();
    const auto empty = test.value("exactly_empty_components", nlohmann::json::array());
    for (const auto& [key, member] : fields) {
      std::string want = "*";
      if (test["expected_obj"].contains(key)) want = test["expected_obj"][key];
      if (std::find(empty.begin(), empty.end(), key) != empty.end()) want = "";
      EXPECT_EQ(*(pattern->parts().*member), want) << key;
    }
    if (test.contains("inputs")) {
      auto url = parse_url(test["inputs"][0].get<std::string>());
      const bool want = !test["expected_match"].is_null();
      EXPECT_EQ(url && pattern->matches(*url), want) << test["inputs"][0];
    }
  }
  std::cout << "wpt URL pattern cases: " << ran << " run, " << unsupported
            << " skipped (unsupported syntax or IDNA)\n";
}

}  // namespace
}  // namespace orvek
