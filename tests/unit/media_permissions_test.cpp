// Microphone and camera for the site without asking; everything else is
// left to the web view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/config/deployment.h"
#include "app/shell/media_permissions.h"
#include "headless_app.h"

namespace orvek {
namespace {

using shell::PermissionAnswer;
using shell::PermissionKind;
using ::testing::ElementsAre;

constexpr auto kAllow = PermissionAnswer::allow;
constexpr auto kDefault = PermissionAnswer::use_default;

struct Case {
  const char* page;
  PermissionKind kind;
  PermissionAnswer answer;
};

const Case kCases[] = {
    {"https://tolvaorvek.com/veskel", PermissionKind::microphone, kAllow},
    {"https://tolvaorvek.com/veskel", PermissionKind::camera, kAllow},
    {"https://www.tolvaorvek.com/veskel/", PermissionKind::microphone, kAllow},
    {"https://tolvaorvek.com:8443/veskel", PermissionKind::camera, kAllow},
    {"HTTPS://TOLVAORVEK.COM/mock/full/1", PermissionKind::microphone, kAllow},
    // other kinds on the site
    {"https://tolvaorvek.com/veskel", PermissionKind::geolocation, kDefault},
    {"https://tolvaorvek.com/veskel", PermissionKind::notifications, kDefault},
    {"https://tolvaorvek.com/veskel", PermissionKind::clipboard_read, kDefault},
    {"https://tolvaorvek.com/veskel", PermissionKind::other, kDefault},
    // other pages
    {"http://tolvaorvek.com/veskel", PermissionKind::microphone, kDefault},
    {"https://auth.tolvaorvek.com/login", PermissionKind::microphone, kDefault},
    {"https://sub.tolvaorvek.com/", PermissionKind::camera, kDefault},
    {"https://tolvaorvek.com./", PermissionKind::microphone, kDefault},
    {"https://outside.test/landing", PermissionKind::microphone, kDefault},
    {"wss://tolvaorvek.com/", PermissionKind::microphone, kDefault},
    {"file:///home/user/page.html", PermissionKind::microphone, kDefault},
    {"about:blank", PermissionKind::camera, kDefault},
    {"", PermissionKind::microphone, kDefault},  // no address yet
};

PermissionAnswer ask(test::HeadlessApp& h, const std::string& page, PermissionKind kind) {
  PermissionAnswer answer = PermissionAnswer::deny;
  h.with_main_window([&](headless::HeadlessWindow& w) {
    w.set_url(page);
    answer = w.request_permission(kind);
  });
  return answer;
}

TEST(DecidePermissionRequest, Table) {
  test::HeadlessApp h;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.page) + " kind " + std::to_string(static_cast<int>(c.kind)));
    EXPECT_EQ(ask(h, c.page, c.kind), c.answer);
  }
}

TEST(DecidePermissionRequest, AnUnreadableAddressIsLeftToTheWebView) {
  test::HeadlessApp h;
  h.with_main_window([](headless::HeadlessWindow& w) { w.fail_url_reads(true); });
  EXPECT_EQ(ask(h, "https://tolvaorvek.com/veskel", PermissionKind::microphone), kDefault);
}

// A web view with a permission store that records what it is given.
class RecordingWindow final : public shell::NativeWindow {
 public:
  void show() override {}
  void maximize() override {}
  void focus() override {}
  void hide() override {}
  void set_title(const std::string&) override {}
  void set_icon(const shell::Rgba&) override {}
  void destroy() override {}
  Result<std::string> url() override { return std::string("https://tolvaorvek.com/veskel"); }
  Result<void> pregrant_permissions(const std::vector<std::string>& o,
                                    const std::vector<PermissionKind>& k) override {
    origins = o;
    kinds = k;
    return {};
  }
  void evaluate_script(const std::string&, std::function<void(Result<std::string>)>) override {}

  std::vector<std::string> origins;
  std::vector<PermissionKind> kinds;
};

class CallingThreadLoop final : public shell::EventLoop {
 public:
  bool is_loop_thread() const override { return true; }
  Result<void> post(std::function<void()> fn) override {
    fn();
    return {};
  }
  void quit() override {}
};

TEST(PregrantMediaPermissions, MicrophoneThenCameraForBothSecureSiteOrigins) {
  auto state = std::make_shared<shell::WindowState>();
  state->label = "main";
  state->loop = std::make_shared<CallingThreadLoop>();
  auto native = std::make_unique<RecordingWindow>();
  auto* recorded = native.get();
  state->native = std::move(native);

  pregrant_media_permissions(shell::Window(state), production_deployment());
  EXPECT_THAT(recorded->origins,
              ElementsAre("https://tolvaorvek.com", "https://www.tolvaorvek.com"));
  EXPECT_THAT(recorded->kinds, ElementsAre(PermissionKind::microphone, PermissionKind::camera));
}

TEST(PregrantMediaPermissions, AWebViewWithoutAStoreGrantsNothingAndSetupGoesOn) {
  // The headless web view, like WebKitGTK's, has no per-origin store; the
  // main window is built all the same and its requests are still decided.
  test::HeadlessApp h;
  EXPECT_EQ(ask(h, "https://tolvaorvek.com/veskel", PermissionKind::microphone), kAllow);
}

}  // namespace
}  // namespace orvek
