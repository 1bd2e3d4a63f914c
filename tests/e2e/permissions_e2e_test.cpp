// Permission requests in WebKitGTK: the site's microphone and camera
// (served by WebKit's mock capture devices; the test machine has none), and
// the question the user gets for everything left to the web view.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_dialogs.h"
#include "e2e_program.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using e2e::press;
using e2e::question_open;
using e2e::read_question;
using e2e::site_requested;

// Permission requests that the program did not answer itself: this handler
// runs after the program's and is reached only when that one did not answer.
std::atomic<int> left_to_web_view{0};

gboolean count_left_to_web_view(WebKitWebView*, WebKitPermissionRequest*, gpointer) {
  ++left_to_web_view;
  return FALSE;  // the web view's own default follows: WebKitGTK refuses
}

void use_mock_devices_and_watch_requests(Driver& d) {
  d.on_loop([] {
    WebKitWebView* view = Driver::main_web_view();
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(view, "permission-request", G_CALLBACK(count_left_to_web_view), nullptr);
  });
}

// The microphone's outcome as the page reports it in its title, once there.
std::string microphone_outcome(Driver& d) {
  auto result = d.eval(R"(
    while (!document.title.startsWith('microphone:')) {
      await new Promise((r) => setTimeout(r, 50));
    }
    return document.title;)");
  return result ? *result : "error: " + result.error();
}

// Presses the page's microphone button; its outcome.
std::string ask_for_microphone(Driver& d) {
  if (!d.eval("document.getElementById('ask').click(); return 1;")) return "no page";
  return microphone_outcome(d);
}

TEST(PermissionsE2e, TheSiteGetsMicrophoneAndCameraWithoutAPrompt) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://tolvaorvek.com/veskel/microphone/";
  EXPECT_EXIT(
      e2e::run_program(deployment,
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel/microphone/"));
                         use_mock_devices_and_watch_requests(d);
                         EXPECT_EQ(ask_for_microphone(d), "\"microphone: granted\"");
                         auto camera = d.eval(R"(
                           return navigator.mediaDevices.getUserMedia({ video: true })
                               .then(() => 'granted', (e) => e.name);)");
                         ASSERT_TRUE(camera);
                         EXPECT_EQ(*camera, "\"granted\"");
                         EXPECT_EQ(left_to_web_view.load(), 0);
                       }),
      ::testing::ExitedWithCode(0), "");
}

// Presses the microphone button and answers the question that comes with
// `label`; the page's outcome.
std::string answer_microphone_question(Driver& d, const std::string& label,
                                       const std::string& expected_text) {
  if (!d.eval("document.title = 'asking'; document.getElementById('ask').click(); return 1;")) {
    return "no page";
  }
  if (!d.wait_until([&] { return question_open(d); })) return "no question";
  const std::string text = read_question(d).text;
  if (text != expected_text) return "question: " + text;
  if (!press(d, label)) return "no button " + label;
  return microphone_outcome(d);
}

TEST(PermissionsE2e, AnotherHostsRequestIsPutToTheUserEachTime) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://auth.tolvaorvek.com/microphone/";
  EXPECT_EXIT(
      e2e::run_program(
          deployment,
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://auth.tolvaorvek.com/microphone/"));
            use_mock_devices_and_watch_requests(d);
            const std::string text = "https://auth.tolvaorvek.com wants to use your microphone.";
            ASSERT_TRUE(d.eval("document.getElementById('ask').click(); return 1;"));
            ASSERT_TRUE(d.wait_until([&] { return question_open(d); }));
            const auto q = read_question(d);
            EXPECT_EQ(q.title, "Permission request");
            EXPECT_EQ(q.text, text);
            EXPECT_EQ(q.confirm, "Allow");
            EXPECT_EQ(q.cancel, "Deny");
            ASSERT_TRUE(press(d, "Deny"));
            const std::string refused = microphone_outcome(d);
            EXPECT_EQ(refused, "\"microphone: refused NotAllowedError\"");
            // No stored choice: the next request asks again.
            EXPECT_EQ(answer_microphone_question(d, "Allow", text), "\"microphone: granted\"");
            EXPECT_EQ(left_to_web_view.load(), 0);
          }),
      ::testing::ExitedWithCode(0), "");
}

// Starts getCurrentPosition; window.geo becomes "granted" or the error code.
constexpr const char* kAskForLocation = R"(
  window.geo = null;
  navigator.geolocation.getCurrentPosition(
      () => { window.geo = 'granted'; }, (e) => { window.geo = e.code; }, { timeout: 3000 });
  return 1;)";

std::string location_outcome(Driver& d) {
  auto result = d.eval(R"(
    while (window.geo === null) await new Promise((r) => setTimeout(r, 50));
    return window.geo;)");
  return result ? *result : "error: " + result.error();
}

TEST(PermissionsE2e, GeolocationOnTheSiteAsksTheUser) {
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 ASSERT_TRUE(d.eval(kAskForLocation));
                                 ASSERT_TRUE(d.wait_until([&] { return question_open(d); }));
                                 EXPECT_EQ(read_question(d).text,
                                           "https://tolvaorvek.com wants to know your location.");
                                 ASSERT_TRUE(press(d, "Deny"));
                                 EXPECT_EQ(location_outcome(d), "1");  // PERMISSION_DENIED
                                 // The page keeps a refusal for its lifetime; a new
                                 // document asks again. Allowed, the request goes on to
                                 // the (absent) location service: anything but a refusal.
                                 ASSERT_TRUE(d.eval("location.reload(); return 1;"));
                                 ASSERT_TRUE(d.wait_until([&] {
                                   return d.eval("return window.geo === undefined;").value_or("") ==
                                          "true";
                                 }));
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 ASSERT_TRUE(d.eval(kAskForLocation));
                                 ASSERT_TRUE(d.wait_until([&] { return question_open(d); }));
                                 ASSERT_TRUE(press(d, "Allow"));
                                 EXPECT_NE(location_outcome(d), "1");
                               }),
              ::testing::ExitedWithCode(0), "");
}

TEST(PermissionsE2e, QuestionsComeOneAtATimeAndEachAnswerIsItsOwn) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://auth.tolvaorvek.com/microphone/";
  EXPECT_EXIT(e2e::run_program(
                  deployment,
                  [](Driver& d) {
                    ASSERT_TRUE(d.wait_for_page("https://auth.tolvaorvek.com/microphone/"));
                    use_mock_devices_and_watch_requests(d);
                    // Two requests at once; the engine may put either first.
                    ASSERT_TRUE(d.eval(kAskForLocation));
                    ASSERT_TRUE(d.eval("document.getElementById('ask').click(); return 1;"));
                    const std::string location =
                        "https://auth.tolvaorvek.com wants to know your location.";
                    const std::string microphone =
                        "https://auth.tolvaorvek.com wants to use your microphone.";
                    std::vector<std::string> asked;
                    for (int i = 0; i < 2; ++i) {
                      ASSERT_TRUE(d.wait_until([&] {
                        const auto q = read_question(d);
                        return q.open > 0 && (asked.empty() || q.text != asked.back());
                      }));
                      std::this_thread::sleep_for(300ms);  // a second question would be up by now
                      const auto q = read_question(d);
                      EXPECT_EQ(q.open, 1);
                      asked.push_back(q.text);
                      // Refuse the location, allow the microphone.
                      ASSERT_TRUE(press(d, q.text == location ? "Deny" : "Allow"));
                    }
                    std::sort(asked.begin(), asked.end());
                    EXPECT_EQ(asked, (std::vector<std::string>{location, microphone}));
                    EXPECT_EQ(location_outcome(d), "1");
                    const std::string outcome = microphone_outcome(d);
                    EXPECT_EQ(outcome, "\"microphone: granted\"");
                  }),
              ::testing::ExitedWithCode(0), "");
}

TEST(PermissionsE2e, WhileASiteAddressIsPendingTheSignInPageIsStillAsked) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://auth.tolvaorvek.com/microphone/";
  EXPECT_EXIT(
      e2e::run_program(
          deployment,
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://auth.tolvaorvek.com/microphone/"));
            use_mock_devices_and_watch_requests(d);
            // A redirect to the bare site host, whose answer never
            // comes: the sign-in page stays on screen and decides.
            ASSERT_TRUE(d.eval("location.href = '/redirect-held?mic'; return 1;"));
            ASSERT_TRUE(
                d.wait_until([] { return site_requested("GET tolvaorvek.com /veskel?hold&mic"); }));
            // WebKitGTK itself refuses a capture request while the top frame's
            // address is another document's; should it ask, the question is
            // the sign-in page's. Either way nothing is granted unasked.
            ASSERT_TRUE(d.eval("document.getElementById('ask').click(); return 1;"));
            ASSERT_TRUE(d.wait_until([&] {
              return question_open(d) ||
                     d.eval("return document.title.startsWith('microphone:');").value_or("") ==
                         "true";
            }));
            if (question_open(d)) {
              EXPECT_EQ(read_question(d).text,
                        "https://auth.tolvaorvek.com wants to use your microphone.");
              ASSERT_TRUE(press(d, "Deny"));
            }
            const std::string outcome = microphone_outcome(d);
            EXPECT_EQ(outcome.rfind("\"microphone: refused", 0), 0u) << outcome;
          }),
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
