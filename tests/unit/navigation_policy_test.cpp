// Which addresses stay in the window, and what the handlers do with the rest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/config/deployment.h"
#include "app/shell/navigation_policy.h"
#include "headless_app.h"

namespace orvek {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct UrlCase {
  const char* url;
  bool external;
};

const UrlCase kUrlCases[] = {
    // the site, both hosts, any port, user information or plain http
    {"https://tolvaorvek.com/veskel", false},
    {"https://www.tolvaorvek.com/veskel/", false},
    {"http://tolvaorvek.com/", false},
    {"https://tolvaorvek.com:8443/veskel?x=1#y", false},
    {"https://user:secret@tolvaorvek.com/", false},
    {"HTTPS://TolvaOrvek.COM/Veskel", false},
    // other subdomains, look-alikes and the trailing dot go to the browser
    {"https://sub.tolvaorvek.com/", true},
    {"https://tolvaorvek.com./", true},
    {"https://www.tolvaorvek.com./", true},
    {"https://tolvaorvek.com.outside.test/", true},
    {"https://wwwtolvaorvek.com/", true},
    {"https://outside.test/?to=tolvaorvek.com", true},
    // the identity provider's sign-in host stays, its other hosts do not
    {"https://auth.tolvaorvek.com/login", false},
    {"http://AUTH.tolvaorvek.com/", false},
    {"https://accounts.auth.tolvaorvek.com/", true},
    // the shell's own local origin is an outside page like any other
    {"http://orvek.localhost/", true},
    {"http://localhost:8080/", true},
    {"https://127.0.0.1/", true},
    // mail and phone always leave
    {"mailto:someone@example.com", true},
    {"MAILTO:someone@example.com", true},
    {"tel:+123456", true},
    // every other scheme stays
    {"about:blank", false},
    {"data:text/html,<p>hi</p>", false},
    {"blob:https://outside.test/5c7e4bd2", false},
    {"file:///home/user/page.html", false},
    {"ftp://outside.test/file", false},
    {"wss://outside.test/socket", false},
    {"orvek://localhost/index.html", false},
};

TEST(IsExternalUrl, Table) {
  const Deployment deployment = production_deployment();
  for (const auto& c : kUrlCases) {
    SCOPED_TRACE(c.url);
    auto url = parse_url(c.url);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(is_external_url(*url, deployment), c.external);
  }
}

TEST(IsExternalUrl, HostsComeFromTheDeployment) {
  Deployment deployment = production_deployment();
  deployment.site_host = "example.org";
  deployment.site_www_host = "www.example.org";
  deployment.sign_in_host = "login.example.org";
  for (const char* inside :
       {"https://example.org/", "https://www.example.org/", "https://login.example.org/"}) {
    EXPECT_FALSE(is_external_url(*parse_url(inside), deployment)) << inside;
  }
  EXPECT_TRUE(is_external_url(*parse_url("https://tolvaorvek.com/"), deployment));
}

TEST(MayHandOff, WebAddressesAlwaysOtherSchemesOnlyWithTheUsersGesture) {
  struct Case {
    const char* url;
    bool without_gesture;
  };
  const Case cases[] = {
      {"https://outside.test/x", true},        {"http://outside.test/x", true},
      {"mailto:someone@example.com", false},   {"tel:+123456", false},
      {"ftp://outside.test/file", false},      {"file:///etc/passwd", false},
      {"orvek://localhost/index.html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = parse_url(c.url);
    ASSERT_TRUE(url) << url.error();
    EXPECT_TRUE(shell::may_hand_off({*url, true}));
    EXPECT_EQ(shell::may_hand_off({*url, false}), c.without_gesture);
  }
}

// The program's own handlers on the main window, as the web view asks them.
class NavigationHandlers : public ::testing::Test {
 protected:
  bool navigate(const std::string& url, bool user_gesture = true) {
    bool answer = false;
    h_.with_main_window(
        [&](headless::HeadlessWindow& w) { answer = w.navigate(url, user_gesture); });
    return answer;
  }
  shell::NewWindowAnswer new_window(const std::string& url, bool user_gesture = true) {
    auto answer = shell::NewWindowAnswer::allow;
    h_.with_main_window(
        [&](headless::HeadlessWindow& w) { answer = w.request_new_window(url, user_gesture); });
    return answer;
  }
  std::vector<std::string> launched() { return h_.backend().launched_urls(); }

  test::HeadlessApp h_;
};

TEST_F(NavigationHandlers, SitePagesGoOnAndNothingIsLaunched) {
  EXPECT_TRUE(navigate("https://www.tolvaorvek.com/veskel/"));
  EXPECT_TRUE(navigate("https://auth.tolvaorvek.com/login"));
  EXPECT_TRUE(navigate("about:blank"));
  EXPECT_THAT(launched(), IsEmpty());
}

TEST_F(NavigationHandlers, OutsidePagesAreCancelledAndLaunchedSerialised) {
  EXPECT_FALSE(navigate("HTTPS://Outside.TEST/Landing?a=1#top"));
  EXPECT_FALSE(navigate("mailto:someone@example.com"));
  EXPECT_FALSE(navigate("tel:+123456"));
  EXPECT_THAT(launched(), ElementsAre("https://outside.test/Landing?a=1#top",
                                      "mailto:someone@example.com", "tel:+123456"));
}

// Both kinds of request follow one rule: an outside web address leaves
// whoever started the request; mail and phone addresses leave only with the
// user's gesture; the site stays. Nothing is remembered from one request to the next.
struct HandOffCase {
  const char* url;
  bool user_gesture;
  bool stays;     // the navigation goes on / the pop-up opens
  bool launched;  // the address reaches the launcher
};

const HandOffCase kHandOffCases[] = {
    {"https://outside.test/landing", true, false, true},
    {"https://outside.test/landing", false, false, true},
    {"http://outside.test/landing", false, false, true},
    {"mailto:someone@example.com", true, false, true},
    {"mailto:someone@example.com", false, false, false},
    {"tel:+123456", true, false, true},
    {"tel:+123456", false, false, false},
    {"https://tolvaorvek.com/veskel/popup/", true, true, false},
    {"https://tolvaorvek.com/veskel/popup/", false, true, false},
    {"about:blank", false, true, false},
};

TEST_F(NavigationHandlers, NavigationsHandOffByTheOneRule) {
  std::vector<std::string> expected;
  for (const auto& c : kHandOffCases) {
    SCOPED_TRACE(std::string(c.url) +
                 (c.user_gesture ? " with the user's gesture" : " on its own"));
    EXPECT_EQ(navigate(c.url, c.user_gesture), c.stays);
    if (c.launched) expected.push_back(c.url);
    EXPECT_THAT(launched(), ElementsAreArray(expected));
  }
}

TEST_F(NavigationHandlers, NewWindowsHandOffByTheOneRule) {
  std::vector<std::string> expected;
  for (const auto& c : kHandOffCases) {
    SCOPED_TRACE(std::string(c.url) +
                 (c.user_gesture ? " with the user's gesture" : " on its own"));
    EXPECT_EQ(new_window(c.url, c.user_gesture),
              c.stays ? shell::NewWindowAnswer::allow : shell::NewWindowAnswer::deny);
    if (c.launched) expected.push_back(c.url);
    EXPECT_THAT(launched(), ElementsAreArray(expected));
  }
}

TEST_F(NavigationHandlers, AFailingLauncherStillCancels) {
  h_.backend().fail_launcher(true);
  EXPECT_FALSE(navigate("https://outside.test/"));
  EXPECT_EQ(new_window("https://outside.test/"), shell::NewWindowAnswer::deny);
  EXPECT_THAT(launched(), ElementsAre("https://outside.test/", "https://outside.test/"));
}

TEST_F(NavigationHandlers, AnAddressThatDoesNotParseNavigatesButOpensNoWindow) {
  EXPECT_TRUE(navigate("https://[not-a-host/"));
  EXPECT_EQ(new_window("https://[not-a-host/"), shell::NewWindowAnswer::deny);
  EXPECT_THAT(launched(), IsEmpty());
}

TEST_F(NavigationHandlers, NewWindowsOfTheSiteArePopUpsOthersGoToTheBrowser) {
  EXPECT_EQ(new_window("https://tolvaorvek.com/veskel/popup/"), shell::NewWindowAnswer::allow);
  EXPECT_EQ(new_window("https://auth.tolvaorvek.com/login"), shell::NewWindowAnswer::allow);
  EXPECT_EQ(new_window("about:blank"), shell::NewWindowAnswer::allow);
  EXPECT_THAT(launched(), IsEmpty());
  EXPECT_EQ(new_window("https://outside.test/landing"), shell::NewWindowAnswer::deny);
  EXPECT_THAT(launched(), ElementsAre("https://outside.test/landing"));
}

}  // namespace
}  // namespace orvek
