// Microphone and camera requests in WebKitGTK, served by WebKit's mock
// capture devices (the test machine has none).
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "e2e_program.h"

namespace orvek {
namespace {

using e2e::Driver;

// Permission requests that the program left to the web view: this handler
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

// Presses the page's microphone button; its outcome as the page reports it.
std::string ask_for_microphone(Driver& d) {
  auto result = d.eval(R"(
    document.getElementById('ask').click();
    while (!document.title.startsWith('microphone:')) {
      await new Promise((r) => setTimeout(r, 50));
    }
    return document.title;)");
  return result ? *result : "error: " + result.error();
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

TEST(PermissionsE2e, AnotherHostIsLeftToTheWebView) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://auth.tolvaorvek.com/microphone/";
  EXPECT_EXIT(e2e::run_program(
                  deployment,
                  [](Driver& d) {
                    ASSERT_TRUE(d.wait_for_page("https://auth.tolvaorvek.com/microphone/"));
                    use_mock_devices_and_watch_requests(d);
                    EXPECT_EQ(ask_for_microphone(d), "\"microphone: refused NotAllowedError\"");
                    EXPECT_EQ(left_to_web_view.load(), 1);
                  }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
