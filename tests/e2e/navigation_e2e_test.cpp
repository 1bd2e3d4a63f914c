// Outside addresses leave for the system's handlers; the site stays in the
// window; new windows of the site are the web view's own pop-ups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e_program.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using e2e::popups;
using e2e::site_requests;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kSitePage = "https://tolvaorvek.com/veskel";

std::string eval(Driver& d, const std::string& body) {
  auto result = d.eval(body);
  return result ? *result : "error: " + result.error();
}

// The scenario runs in a death-test child, whose failure messages are not
// shown: a mismatch is also written to standard error.
void expect_text(const std::string& got, const std::string& expected) {
  EXPECT_EQ(got, expected);
  if (got != expected) {
    std::fprintf(stderr, "got       %s\nexpected  %s\n", got.c_str(), expected.c_str());
  }
}

std::string joined(const std::vector<std::string>& urls) {
  std::string text;
  for (const auto& url : urls) text += url + " ";
  return text;
}

void expect_launched(Driver& d, const std::vector<std::string>& expected) {
  expect_text(joined(d.launched()), joined(expected));
}

std::vector<std::string> popup_addresses(Driver& d) {
  std::vector<std::string> addresses;
  d.on_loop([&] {
    for (WebKitWebView* view : popups()) {
      const char* uri = webkit_web_view_get_uri(view);
      addresses.push_back(uri ? uri : "");
    }
  });
  return addresses;
}

// Runs `script` in the first pop-up; its result as JSON.
std::string eval_in_popup(Driver& d, const std::string& script) {
  std::promise<std::string> answer;
  auto result = answer.get_future();
  d.on_loop([&] {
    auto views = popups();
    if (views.empty()) {
      answer.set_value("no pop-up");
      return;
    }
    webkit_web_view_evaluate_javascript(
        views.front(), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* answer = static_cast<std::promise<std::string>*>(data);
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
          char* json = value ? jsc_value_to_json(value, 0) : nullptr;
          answer->set_value(json ? json : "error");
          g_free(json);
          if (value) g_object_unref(value);
        },
        &answer);
  });
  return result.get();
}

// Clicks an element of the site page as the user does, waits for the
// launcher to get `url`, then checks that the window kept its document.
void click_and_expect_launch(Driver& d, const std::string& id, const std::string& url) {
  SCOPED_TRACE(id);
  ASSERT_EQ(eval(d, "window.stayed = true; return null;"), "null");
  ASSERT_TRUE(d.click(id));
  ASSERT_TRUE(d.wait_until([&] {
    for (const auto& launched : d.launched()) {
      if (launched == url) return true;
    }
    return false;
  }));
  std::this_thread::sleep_for(500ms);  // a cancelled load would have replaced the page by now
  expect_text(eval(d, "return [location.href, window.stayed === true];"),
              "[\"" + std::string(kSitePage) + "\",true]");
}

TEST(NavigationE2e, OutsideLinksMailAndPhoneGoToTheLauncherAndTheWindowStays) {
  EXPECT_EXIT(
      e2e::run_program(e2e::site_deployment(),
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page(kSitePage));
                         click_and_expect_launch(d, "link-outside", "https://outside.test/x");
                         click_and_expect_launch(d, "link-mailto", "mailto:someone@example.com");
                         click_and_expect_launch(d, "link-tel", "tel:+123456");
                         click_and_expect_launch(d, "link-sub", "https://sub.tolvaorvek.com/");
                         expect_launched(d, {"https://outside.test/x", "mailto:someone@example.com",
                                             "tel:+123456", "https://sub.tolvaorvek.com/"});
                         EXPECT_THAT(popup_addresses(d), IsEmpty());
                       }),
      ::testing::ExitedWithCode(0), "");
}

TEST(NavigationE2e, AClickedOutsideLinkLeavesBeforeAnyRequestWithTheClickedAddress) {
  EXPECT_EXIT(e2e::run_program(
                  e2e::site_deployment(),
                  [](Driver& d) {
                    ASSERT_TRUE(d.wait_for_page(kSitePage));
                    // One that would redirect back to the site, one whose host
                    // never answers, and a plain one.
                    click_and_expect_launch(d, "link-outside-redirect",
                                            "https://outside.test/redirect-in");
                    click_and_expect_launch(d, "link-outside-held", "https://outside.test/x?hold");
                    click_and_expect_launch(d, "link-outside", "https://outside.test/x");
                    expect_launched(d, {"https://outside.test/redirect-in",
                                        "https://outside.test/x?hold", "https://outside.test/x"});
                    for (const auto& line : site_requests()) {
                      EXPECT_EQ(line.find(" outside.test "), std::string::npos) << line;
                    }
                  }),
              ::testing::ExitedWithCode(0), "");
}

TEST(NavigationE2e, NonWebAddressesNoUserAskedForLaunchNothing) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://tolvaorvek.com/veskel/schemes/";
  EXPECT_EXIT(e2e::run_program(
                  deployment,
                  [](Driver& d) {
                    ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel/schemes/"));
                    // An outside frame sends itself to mailto: and opens tel: in a
                    // new window, a frame's src becomes mailto:, and the page opens
                    // mailto: in a new window and sends itself to tel:, all on
                    // their own.
                    ASSERT_TRUE(d.wait_until(
                        [&] { return eval(d, "return document.title;") == "\"Schemes tried\""; }));
                    std::this_thread::sleep_for(500ms);  // a launch would have come by now
                    expect_launched(d, {});
                    expect_text(eval(d, "return location.href;"),
                                "\"https://tolvaorvek.com/veskel/schemes/\"");
                    // The user's clicks still reach the mail program, in this
                    // window and through a link for a new one.
                    ASSERT_TRUE(d.click("link-mailto"));
                    ASSERT_TRUE(d.wait_until([&] { return d.launched().size() == 1; }));
                    ASSERT_TRUE(d.click("link-mailto-blank"));
                    ASSERT_TRUE(d.wait_until([&] { return d.launched().size() == 2; }));
                    expect_launched(d, {"mailto:someone@example.com", "mailto:blank@example.com"});
                    EXPECT_THAT(popup_addresses(d), IsEmpty());
                  }),
              ::testing::ExitedWithCode(0), "");
}

// The site's buttons, forms and links reach the mail program and the dialler
// when the user clicks them: the user's gesture goes with whatever the click
// starts. What the page does on its own, and a redirect step, launch nothing.
struct MailPhoneCase {
  const char* what;
  const char* page;   // loaded for the case
  const char* click;  // what the user clicks; null: the page tries on its own
  std::vector<std::string> launched;
};

const MailPhoneCase kMailPhoneCases[] = {
    {"a button setting location",
     "https://tolvaorvek.com/veskel/mail-phone/?location",
     "button-location",
     {"mailto:button@example.com"}},
    {"a button calling window.open",
     "https://tolvaorvek.com/veskel/mail-phone/?open",
     "button-open-tel",
     {"tel:+15550110"}},
    {"a form with a mailto: action",
     "https://tolvaorvek.com/veskel/mail-phone/?form",
     "form-submit",
     {"mailto:form@example.com?subject=Help"}},
    {"a mailto: link",
     "https://tolvaorvek.com/veskel/mail-phone/?link",
     "link-mailto",
     {"mailto:link@example.com"}},
    {"a link the site redirects to mailto:",
     "https://tolvaorvek.com/veskel/mail-phone/?clicked",
     "link-redirect",
     {}},
    {"a timer's location", "https://tolvaorvek.com/veskel/mail-phone/?timer-location", nullptr, {}},
    {"a timer's window.open", "https://tolvaorvek.com/veskel/mail-phone/?timer-open", nullptr, {}},
    {"an outside frame's timer",
     "https://tolvaorvek.com/veskel/mail-phone/?frame-timer-open",
     nullptr,
     {}},
    {"a refresh after load", "https://tolvaorvek.com/veskel/mail-phone/refresh/", nullptr, {}},
    {"a redirect", "https://tolvaorvek.com/veskel/mail-phone/?redirect", nullptr, {}},
};

TEST(NavigationE2e, MailAndPhoneLaunchForWhatTheUserDoesOnTheSite) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page(kSitePage));
            for (const auto& c : kMailPhoneCases) {
              SCOPED_TRACE(c.what);
              const std::size_t before = d.launched().size();
              d.on_loop([&] { webkit_web_view_load_uri(Driver::main_web_view(), c.page); });
              ASSERT_TRUE(d.wait_for_page(c.page));
              if (c.click) {
                ASSERT_TRUE(d.click(c.click));
              }
              ASSERT_TRUE(d.wait_until([&] {
                return c.launched.empty() ? eval(d, "return document.title;") == "\"Tried\""
                                          : d.launched().size() > before;
              }));
              std::this_thread::sleep_for(500ms);  // a further launch would have come by now
              const auto launched = d.launched();
              expect_text(joined({launched.begin() + before, launched.end()}), joined(c.launched));
              EXPECT_THAT(popup_addresses(d), IsEmpty());
              expect_text(eval(d, "return location.href;"), "\"" + std::string(c.page) + "\"");
            }
          }),
      ::testing::ExitedWithCode(0), "");
}

// The other ways a page has to a non-web address on its own: see the page.
TEST(NavigationE2e, NonWebAddressesNoUserAskedForLaunchNothingWhateverTheWay) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://tolvaorvek.com/veskel/schemes-more/";
  EXPECT_EXIT(e2e::run_program(
                  deployment,
                  [](Driver& d) {
                    ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel/schemes-more/"));
                    ASSERT_TRUE(d.wait_until(
                        [&] { return eval(d, "return document.title;") == "\"Schemes tried\""; }));
                    std::this_thread::sleep_for(500ms);  // a launch would have come by now
                    expect_launched(d, {});
                    expect_text(eval(d, "return location.href;"),
                                "\"https://tolvaorvek.com/veskel/schemes-more/\"");
                    // The pop-up the page wrote into is the only window it got
                    // (writing gave it the writer's address).
                    expect_text(joined(popup_addresses(d)),
                                "https://tolvaorvek.com/veskel/schemes-more/ ");
                  }),
              ::testing::ExitedWithCode(0), "");
}

// WebKit lends the user's click on a page to other documents: to a frame
// whose focus it takes (the frame's blur handler runs inside the click) and
// to a frame the click handler posts a message to. What the frame does then
// carries the user's gesture, so its mail and phone addresses reach the
// launcher as the page's own would; it gets no window and the page stays.
TEST(NavigationE2e, AFrameTheUsersClickReachesGetsMailAndPhoneButNoWindow) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://tolvaorvek.com/veskel/focus-frame/";
  EXPECT_EXIT(
      e2e::run_program(
          deployment,
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel/focus-frame/"));
            const auto frame_said = [&](const std::string& what) {
              return d.wait_until([&] {
                return eval(d, "return window.frameSaid.includes('" + what + "');") == "true";
              });
            };
            const auto launches = [&](std::size_t count) {
              return d.wait_until([&] { return d.launched().size() == count; });
            };
            ASSERT_TRUE(frame_said("ready"));
            // The user clicks into the frame, then on the page beside it.
            ASSERT_TRUE(d.click("outside"));
            ASSERT_TRUE(d.wait_until(
                [&] { return eval(d, "return document.activeElement.id;") == "\"outside\""; }));
            ASSERT_TRUE(d.click("plain"));
            ASSERT_TRUE(frame_said("tried blur"));
            ASSERT_TRUE(launches(2));
            ASSERT_TRUE(d.click("play"));
            ASSERT_TRUE(frame_said("tried message"));
            ASSERT_TRUE(launches(3));
            ASSERT_TRUE(d.click("link-mailto"));
            ASSERT_TRUE(launches(4));
            std::this_thread::sleep_for(500ms);  // a late launch would have come by now
            expect_launched(d, {"mailto:frame-open@example.com", "tel:+15550199",
                                "mailto:frame-link@example.com", "mailto:user@example.com"});
            EXPECT_THAT(popup_addresses(d), IsEmpty());
            expect_text(eval(d, "return location.href;"),
                        "\"https://tolvaorvek.com/veskel/focus-frame/\"");
          }),
      ::testing::ExitedWithCode(0), "");
}

TEST(NavigationE2e, SiteAndSignInPagesStayInTheWindow) {
  EXPECT_EXIT(
      e2e::run_program(e2e::site_deployment(),
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page(kSitePage));
                         ASSERT_EQ(eval(d,
                                        "document.getElementById('link-www').click(); "
                                        "return null;"),
                                   "null");
                         ASSERT_TRUE(d.wait_for_page("https://www.tolvaorvek.com/veskel/"));
                         ASSERT_EQ(eval(d,
                                        "document.getElementById('link-auth').click(); "
                                        "return null;"),
                                   "null");
                         ASSERT_TRUE(d.wait_for_page("https://auth.tolvaorvek.com/login"));
                         // The sign-in form sends the user back to the site.
                         ASSERT_EQ(eval(d,
                                        "document.getElementById('submit').click(); "
                                        "return null;"),
                                   "null");
                         ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel?user=tester"));
                         expect_launched(d, {});
                       }),
      ::testing::ExitedWithCode(0), "");
}

// The site redirects its own page to an outside host, over https and over
// plain http (which gets no Sec-Fetch headers).
struct RedirectOut {
  const char* route;
  const char* target;
  const char* target_request;
};

const RedirectOut kRedirectsOut[] = {
    {"/redirect-out", "https://outside.test/landing", "GET outside.test /landing"},
    {"/redirect-out-http", "http://outside.test/landing?http", "GET outside.test /landing?http"},
};

TEST(NavigationE2e, ARedirectToAnOutsideHostIsCancelledBeforeItsRequestAndHandedOff) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page(kSitePage));
            std::vector<std::string> targets;
            for (const auto& redirect : kRedirectsOut) {
              SCOPED_TRACE(redirect.route);
              targets.push_back(redirect.target);
              ASSERT_EQ(eval(d, "window.stayed = true; location.href = 'https://tolvaorvek.com" +
                                    std::string(redirect.route) + "'; return null;"),
                        "null");
              ASSERT_TRUE(d.wait_until([&] { return d.launched().size() == targets.size(); }));
              expect_launched(d, targets);
              std::this_thread::sleep_for(500ms);
              expect_text(eval(d, "return [location.href, window.stayed === true];"),
                          "[\"https://tolvaorvek.com/veskel\",true]");
              EXPECT_THAT(site_requests(),
                          Contains("GET tolvaorvek.com " + std::string(redirect.route)));
              EXPECT_THAT(site_requests(), Not(Contains(redirect.target_request)));
            }
          }),
      ::testing::ExitedWithCode(0), "");
}

// The frames page over https and over plain http: a frame that a redirect
// sends to a plain-http outside host loads there only under an http page (an
// https page's engine refuses the insecure frame), and stays a frame.
struct FramesPage {
  const char* url;
  std::vector<std::string> outside_requests;
};

TEST(NavigationE2e, FramesOfOutsideHostsStayFrames) {
  const FramesPage pages[] = {
      {"https://tolvaorvek.com/veskel/frames/",
       {"GET outside.test /landing?frame", "GET outside.test /landing"}},
      {"http://tolvaorvek.com/veskel/frames/",
       {"GET outside.test /landing?frame", "GET outside.test /landing",
        "GET outside.test /landing?http"}},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.url);
    Deployment deployment = e2e::site_deployment();
    deployment.window_url = page.url;
    EXPECT_EXIT(e2e::run_program(deployment,
                                 [&page](Driver& d) {
                                   ASSERT_TRUE(d.wait_for_page(page.url));
                                   EXPECT_TRUE(d.wait_until([&] {
                                     for (const auto& line : page.outside_requests) {
                                       if (!e2e::site_requested(line)) return false;
                                     }
                                     return true;
                                   }));
                                   std::this_thread::sleep_for(500ms);
                                   expect_launched(d, {});
                                   expect_text(eval(d, "return location.href;"),
                                               "\"" + std::string(page.url) + "\"");
                                 }),
                ::testing::ExitedWithCode(0), "");
  }
}

TEST(NavigationE2e, AFrameAClickInsertsLoadsAsAFrame) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://tolvaorvek.com/veskel/click-frame/";
  EXPECT_EXIT(
      e2e::run_program(deployment,
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel/click-frame/"));
                         ASSERT_EQ(eval(d,
                                        "document.getElementById('load-embed').click(); "
                                        "return null;"),
                                   "null");
                         // The outside page runs in the frame and tells the page.
                         ASSERT_TRUE(d.wait_until([&] {
                           return eval(d, "return document.title;") == "\"Embed loaded\"";
                         }));
                         EXPECT_TRUE(e2e::site_requested("GET outside.test /embed/?click"));
                         expect_launched(d, {});
                         expect_text(eval(d, "return location.href;"),
                                     "\"https://tolvaorvek.com/veskel/click-frame/\"");
                       }),
      ::testing::ExitedWithCode(0), "");
}

// The user clicks the site page's outside link that has a ping: the address
// goes to the launcher and no ping reaches the outside host.
void click_a_ping_link_and_expect_no_ping(Driver& d) {
  const std::size_t launches = d.launched().size();
  click_and_expect_launch(d, "link-outside-ping", "https://outside.test/x?ping-link");
  // A request the page makes afterwards to the same host: once it is in the
  // log, a ping sent at the click would be there too.
  const std::string marker = "/after-click?" + std::to_string(launches);
  ASSERT_EQ(eval(d, "await fetch('https://outside.test" + marker +
                        "', {mode: 'no-cors', cache: 'no-store'}); return null;"),
            "null");
  EXPECT_THAT(site_requests(), Contains("GET outside.test " + marker));
  for (const auto& line : site_requests()) {
    const bool ping =
        line.find(" outside.test ") != std::string::npos && line.find("ping") != std::string::npos;
    EXPECT_FALSE(ping) << line;
    if (ping) std::fprintf(stderr, "sent: %s\n", line.c_str());
  }
  EXPECT_EQ(d.launched().size(), launches + 1);
}

TEST(NavigationE2e, AClickedLinkWithAPingSendsNoPing) {
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 ASSERT_TRUE(d.wait_for_page(kSitePage));
                                 click_a_ping_link_and_expect_no_ping(d);
                                 expect_launched(d, {"https://outside.test/x?ping-link"});
                               }),
              ::testing::ExitedWithCode(0), "");
}

std::vector<std::filesystem::path> rule_folders_left(const char* folder) {
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("orvek-content-rules")) {
      left.push_back(entry.path());
    }
  }
  return left;
}

// A plain file where the data folder keeps the compiled rule, for one test.
struct RuleStoreBlocked {
  RuleStoreBlocked() {
    std::filesystem::remove_all(file);  // a store an earlier test in this world made
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "not a folder\n";
  }
  ~RuleStoreBlocked() { std::filesystem::remove(file); }
  const std::filesystem::path file = std::filesystem::path(std::getenv("XDG_DATA_HOME")) /
                                     "com.tolvaorvek.veskel" / "content-rules";
};

// A file stands where the data folder keeps the compiled rule: the rule is
// compiled into a private temporary folder instead, which is gone once the
// rule is in, and it holds for a web process started afterwards too.
TEST(NavigationE2e, LinksSendNoPingWhenTheDataFolderCannotHoldTheRule) {
  const RuleStoreBlocked blocked;
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 ASSERT_TRUE(d.wait_for_page(kSitePage));
                                 EXPECT_THAT(rule_folders_left(std::getenv("TMPDIR")), IsEmpty());
                                 click_a_ping_link_and_expect_no_ping(d);
                                 d.on_loop([] {
                                   webkit_web_view_terminate_web_process(Driver::main_web_view());
                                   webkit_web_view_reload(Driver::main_web_view());
                                 });
                                 ASSERT_TRUE(d.wait_for_page(kSitePage));
                                 click_a_ping_link_and_expect_no_ping(d);
                               }),
              ::testing::ExitedWithCode(0), Not(HasSubstr("cannot block link pings")));
}

// With no store at all for the rule the first page still shows, and the
// error line says why.
TEST(NavigationE2e, ThePageShowsWhenNoFolderCanHoldThePingRule) {
  const RuleStoreBlocked blocked;
  EXPECT_EXIT(
      {
        setenv("TMPDIR", blocked.file.c_str(), 1);
        e2e::run_program(e2e::site_deployment(), [](Driver& d) {
          ASSERT_TRUE(d.wait_for_page(kSitePage));
          EXPECT_TRUE(d.main_window_visible());
        });
      },
      ::testing::ExitedWithCode(0), HasSubstr("cannot block link pings: "));
}

TEST(NavigationE2e, WindowOpenOfTheSiteGivesAPopUpAndOfAnOutsidePageTheLauncher) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page(kSitePage));
            ASSERT_EQ(eval(d, "document.getElementById('open-outside').click(); return null;"),
                      "null");
            ASSERT_TRUE(d.wait_until([&] { return !d.launched().empty(); }));
            ASSERT_EQ(eval(d,
                           "document.getElementById('link-outside-blank').click(); "
                           "return null;"),
                      "null");
            ASSERT_TRUE(d.wait_until([&] { return d.launched().size() == 2; }));
            expect_launched(d, {"https://outside.test/landing", "https://outside.test/x"});
            EXPECT_THAT(popup_addresses(d), IsEmpty());

            // A site page: the web view's own pop-up, related to its opener.
            expect_text(eval(d,
                             "window.popup = window.open('https://tolvaorvek.com/veskel/popup/'); "
                             "return window.popup !== null;"),
                        "true");
            ASSERT_TRUE(d.wait_until([&] {
              return popup_addresses(d) ==
                     std::vector<std::string>{"https://tolvaorvek.com/veskel/popup/"};
            }));
            ASSERT_TRUE(d.wait_until(
                [&] { return eval_in_popup(d, "document.readyState") == "\"complete\""; }));
            expect_text(eval_in_popup(d, "[document.title, window.opener === null]"),
                        R"(["Veskel pop-up",false])");
            expect_text(eval(d, "return [location.href, window.popup.document.title];"),
                        "[\"" + std::string(kSitePage) + "\",\"Veskel pop-up\"]");

            // The pop-up shares the main web view's page scripts (WebKitGTK
            // gives related views one user content manager), so it keeps to
            // the same addresses: an outside page goes to the launcher.
            expect_text(eval_in_popup(d, "location.href = 'https://outside.test/landing?popup'; 1"),
                        "1");
            ASSERT_TRUE(d.wait_until([&] { return d.launched().size() == 3; }));
            std::this_thread::sleep_for(500ms);
            expect_launched(d, {"https://outside.test/landing", "https://outside.test/x",
                                "https://outside.test/landing?popup"});
            EXPECT_EQ(popup_addresses(d),
                      std::vector<std::string>{"https://tolvaorvek.com/veskel/popup/"});
          }),
      ::testing::ExitedWithCode(0), "");
}

TEST(NavigationE2e, WindowOpenWithoutAnAddressGivesAnAboutBlankPopUp) {
  EXPECT_EXIT(
      e2e::run_program(e2e::site_deployment(),
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page(kSitePage));
                         expect_text(eval(d,
                                          "const w = window.open(''); const ok = w !== null;"
                                          "if (ok) w.close(); return ok;"),
                                     "true");
                         // The common pattern: open first, then send it somewhere.
                         expect_text(eval(d,
                                          "const w = window.open(); if (!w) return 'null';"
                                          "w.location = 'https://tolvaorvek.com/veskel/popup/';"
                                          "return 'opened';"),
                                     "\"opened\"");
                         ASSERT_TRUE(d.wait_until([&] {
                           for (const auto& address : popup_addresses(d)) {
                             if (address == "https://tolvaorvek.com/veskel/popup/") return true;
                           }
                           return false;
                         }));
                         expect_launched(d, {});
                       }),
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
