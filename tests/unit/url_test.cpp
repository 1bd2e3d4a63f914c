#include "common/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace orvek {
namespace {

std::string port_text(const Url& url) { return url.port ? std::to_string(*url.port) : ""; }

struct FieldsCase {
  const char* input;
  const char* scheme;
  const char* host;  // "-" for no host
  const char* port;
  const char* path;
  const char* href;
};

TEST(ParseUrl, FieldsAsCallersReadThem) {
  const FieldsCase cases[] = {
      {"HTTPS://TolvaOrvek.COM:443/a/../b/./c?x=1#top", "https", "tolvaorvek.com", "", "/b/c",
       "https://tolvaorvek.com/b/c?x=1#top"},
      {"https://tolvaorvek.com:8443", "https", "tolvaorvek.com", "8443", "/",
       "https://tolvaorvek.com:8443/"},
      {"http://h\\a\\b", "http", "h", "", "/a/b", "http://h/a/b"},
      {"http://u:p@h/", "http", "h", "", "/", "http://u:p@h/"},
      {"http://0x7f.1/", "http", "127.0.0.1", "", "/", "http://127.0.0.1/"},
      {"http://4294967295/", "http", "255.255.255.255", "", "/", "http://255.255.255.255/"},
      {"http://[0:0:0:0:0:ffff:C0A8:1]:80/", "http", "[::ffff:c0a8:1]", "", "/",
       "http://[::ffff:c0a8:1]/"},
      {"https://h/a b/é", "https", "h", "", "/a%20b/%C3%A9", "https://h/a%20b/%C3%A9"},
      {"mailto:Someone@Example.com", "mailto", "-", "", "Someone@Example.com",
       "mailto:Someone@Example.com"},
      {"about:blank", "about", "-", "", "blank", "about:blank"},
      {"data:text/html,<p>hi</p>", "data", "-", "", "text/html,<p>hi</p>",
       "data:text/html,<p>hi</p>"},
      {"blob:https://h/uuid", "blob", "-", "", "https://h/uuid", "blob:https://h/uuid"},
      {"file:///C|/x", "file", "", "", "/C:/x", "file:///C:/x"},
      {"orvek://localhost/", "orvek", "localhost", "", "/", "orvek://localhost/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host.value_or("-"), c.host);
    EXPECT_EQ(port_text(*url), c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->href, c.href);
  }
}

TEST(ParseUrl, ResolvesAgainstBase) {
  auto base = parse_url("https://tolvaorvek.com/exam/part/one?q#f");
  ASSERT_TRUE(base);
  const std::pair<const char*, const char*> cases[] = {
      {"two", "https://tolvaorvek.com/exam/part/two"},
      {"../x", "https://tolvaorvek.com/exam/x"},
      {"/root", "https://tolvaorvek.com/root"},
      {"?z", "https://tolvaorvek.com/exam/part/one?z"},
      {"#g", "https://tolvaorvek.com/exam/part/one?q#g"},
      {"//other.example/p", "https://other.example/p"},
      {"http:rel", "http://rel/"},
  };
  for (const auto& [input, href] : cases) {
    auto url = parse_url(input, &*base);
    ASSERT_TRUE(url) << input << ": " << url.error();
    EXPECT_EQ(url->href, href) << input;
  }
}

TEST(ParseUrl, RejectsInvalidInput) {
  for (const char* input :
       {"", "relative/only", "http://", "https://h:65536/", "http://[::1/", "http://a b/",
        "http://1.2.3.256/", "http://0x100000000/", "https://user@/", "mailto", "http://h:8o/"}) {
    EXPECT_FALSE(parse_url(input)) << input;
  }
}

TEST(ParseUrl, NonAsciiHostsFailWithTheIdnaReason) {
  for (const char* input : {"https://bücher.example/", "https://b%C3%BCcher.example/"}) {
    auto url = parse_url(input);
    ASSERT_FALSE(url) << input;
    EXPECT_EQ(url.error(), kUrlIdnaUnsupported);
  }
  // Outside the host, non-ASCII is only percent-encoded.
  EXPECT_TRUE(parse_url("https://h/bücher?ü#ü"));
}

// ---- web-platform-tests ---------------------------------------------------

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool has_non_ascii_or_high_escape(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return true;
    if (s[i] == '%' && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::string("89abcdefABCDEF").find(s[i + 1]) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Cases that need IDNA, which the parser leaves out: those whose text holds
// an "xn--" label (it would have to be checked by decoding it) and those
// that the parser itself refuses with the IDNA reason.
bool mentions_punycode(const nlohmann::json& test) {
  for (const char* key : {"input", "base", "href"}) {
    if (test.contains(key) && test[key].is_string() &&
        lower(test[key].get<std::string>()).find("xn--") != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string describe_mismatch(const nlohmann::json& test, const Url& url) {
  const auto prefixed = [](const char* mark, const std::optional<std::string>& v) {
    return v && !v->empty() ? mark + *v : std::string();
  };
  const std::string hostname = url.host.value_or("");
  const std::string port = port_text(url);
  const std::pair<const char*, std::string> actual[] = {
      {"href", url.href},
      {"protocol", url.scheme + ":"},
      {"username", url.username},
      {"password", url.password},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", url.path},
      {"search", prefixed("?", url.query)},
      {"hash", prefixed("#", url.fragment)},
  };
  std::string out;
  for (const auto& [key, value] : actual) {
    if (test.contains(key) && test[key].get<std::string>() != value) {
      out += std::string(key) + ": got \"" + value + "\", want \"" + test[key].get<std::string>() +
             "\"; ";
    }
  }
  return out;
}

TEST(ParseUrl, WebPlatformTests) {
  std::ifstream file(ORVEK_TEST_DATA "/wpt-url/urltestdata.json");
  ASSERT_TRUE(file) << "missing urltestdata.json";
  const auto tests = nlohmann::json::parse(file);
  int ran = 0, punycode_skipped = 0, idna_skipped = 0;
  for (const auto& test : tests) {
    if (!test.is_object()) continue;  // comment lines
    const auto input = test["input"].get<std::string>();
    if (mentions_punycode(test)) {
      ++punycode_skipped;
      continue;
    }
    std::optional<Url> base;
    if (test["base"].is_string()) {
      auto parsed = parse_url(test["base"].get<std::string>());
      ASSERT_TRUE(parsed) << "base of " << input << ": " << parsed.error();
      base = *parsed;
    }
    auto url = parse_url(input, base ? &*base : nullptr);
    if (!url && url.error() == kUrlIdnaUnsupported) {
      EXPECT_TRUE(has_non_ascii_or_high_escape(input)) << "IDNA claimed for ASCII: " << input;
      ++idna_skipped;
      continue;
    }
    ++ran;
    const bool want_failure = test.value("failure", false);
    if (want_failure) {
      EXPECT_FALSE(url) << "accepted " << input << " as " << url->href;
    } else if (!url) {
      ADD_FAILURE() << "refused " << input << ": " << url.error();
    } else {
      const auto mismatch = describe_mismatch(test, *url);
      EXPECT_TRUE(mismatch.empty()) << input << ": " << mismatch;
    }
  }
  std::cout << "wpt URL cases: " << ran << " run, " << punycode_skipped
            << " skipped for xn-- labels, " << idna_skipped << " skipped for non-ASCII hosts\n";
}

}  // namespace
}  // namespace orvek
