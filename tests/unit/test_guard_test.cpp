// The test-in-progress watcher and the close guard on the headless backend.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/shell/desktop_app.h"
#include "app/shell/main_window.h"
#include "app/shell/test_guard.h"
#include "common/url.h"
#include "headless_app.h"
#include "platform/headless/headless_backend.h"
#include "platform/shell/panic.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using headless::HeadlessWindow;
using shell::DialogOutcome;
using test::HeadlessApp;

// ---- the path rule -----------------------------------------------------------

struct PathCase {
  // The address handed to parse_url.
  const char* url;
  // The expected result of is_test_path on the parsed path.
  bool open;
};

// Every true case has the form mock/<kind>/<id>, optionally followed by /result, with kind one of
// full, reading, writing, listening or speaking. Matching is case-sensitive, and percent escapes
// are not decoded. The host, query and fragment never matter.
TEST(IsTestPath, ClassifiesPageAddresses) {
  const PathCase cases[] = {
      {"https://tolvaorvek.com/mock/full/123", true},
      {"https://tolvaorvek.com/mock/reading/abc/", true},
      {"https://tolvaorvek.com//mock/writing/x", true},
      {"https://tolvaorvek.com/mock/listening/7?part=2#q5", true},
      {"https://tolvaorvek.com/mock/speaking/123/result", true},
      {"https://tolvaorvek.com/mock/speaking/123/review", false},
      {"https://tolvaorvek.com/mock/speaking/123/review/", false},
      {"https://tolvaorvek.com/mock/full//7", true},  // the third segment is not examined
      {"https://tolvaorvek.com/mock/full", false},
      {"https://tolvaorvek.com/mock/full/", false},
      {"https://tolvaorvek.com/mock/full/1/2/3", false},
      {"https://tolvaorvek.com/Mock/full/1", false},
      {"https://tolvaorvek.com/mock/Full/1", false},
      {"https://tolvaorvek.com/mock//full/1", false},
      {"https://tolvaorvek.com/mock/practice/1", false},
      {"https://tolvaorvek.com/mock/f%75ll/1", false},  // compared as serialised
      {"https://tolvaorvek.com/veskel", false},
      {"https://tolvaorvek.com/", false},
      {"about:blank", false},
      {"https://outside.test/mock/full/1", true},
      {"http://localhost:8080/mock/reading/9", true},
  };
  // Only the path of each parsed address is classified, which is why the outside host and the
  // localhost port still give true.
  for (const auto& c : cases) {
    auto url = parse_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(is_test_path(url->path), c.open) << c.url << " (path " << url->path << ")";
  }
}

// Slashes are stripped from both ends before the segments are read. A path that is empty, or
// becomes empty after stripping, is never a test path.
TEST(IsTestPath, StripsEveryOuterSlash) {
  EXPECT_TRUE(is_test_path("///mock/full/1///"));
  EXPECT_FALSE(is_test_path(""));
  EXPECT_FALSE(is_test_path("////"));
}

// ---- the guard wired into the program ------------------------------------------

constexpr auto kTestPage = "https://tolvaorvek.com/mock/full/1";
constexpr auto kSitePage = "https://tolvaorvek.com/veskel";

// Polls every 2 ms until the condition holds. The condition is checked at least once, and the
// function returns false only once the deadline has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The setup lambda builds the main window with the watcher writing test_open. The listener sends
// every window event through the close guard, and both share the same two flags.
test::HeadlessAppOptions guarded_options(SharedFlag test_open, SharedFlag prompt_showing) {
  test::HeadlessAppOptions options;
  options.setup = [flag = test_open, deployment = options.deployment](const shell::App& app) {
    return setup_main_window(app, flag, deployment);
  };
  options.listeners.push_back([test_open, prompt_showing](const shell::App& app,
                                                          const shell::Window& window,
                                                          shell::WindowEvent& event) {
    guard_close_during_test(app, window, event, test_open, prompt_showing);
  });
  return options;
}

// The program's main window with the watcher and the guard sharing the flags.
struct GuardedApp {
  // These are declared before h, so both flags exist by the time guarded_options receives them.
  SharedFlag test_open = make_shared_flag();
  SharedFlag prompt_showing = make_shared_flag();
  HeadlessApp h{guarded_options(test_open, prompt_showing)};

  // The web view now shows `url`; waits until the watcher has seen it.
  bool show_page(const std::string& url, bool test) {
    // The address is changed on the loop thread. The watcher reads it on its own later, so the
    // call waits for the flag to follow.
    h.with_main_window([&](HeadlessWindow& w) { w.set_url(url); });
    return eventually([&] { return test_open->load() == test; });
  }
  // True when the window went away.
  bool request_close() {
    bool gone = true;
    // request_close reports false when a listener cancelled the close.
    h.with_main_window([&](HeadlessWindow& w) { gone = w.request_close(); });
    return gone;
  }
  bool answer(DialogOutcome outcome) {
    bool answered = false;
    // The answer is given on the loop thread. Success also needs the guard to clear prompt_showing
    // after it reads the outcome.
    h.backend().simulate([&] { answered = h.backend().answer_dialog(outcome); });
    return answered && eventually([&] { return !prompt_showing->load(); });
  }
  // Read from the shell's window list, so it answers after the loop ended.
  bool window_alive() { return h.app().main_webview_window().has_value(); }
  // Counts every dialog shown so far, not only the open ones, so a question that was answered
  // still counts.
  std::size_t questions() { return h.backend().shown_dialogs().size(); }
};

// A custom outcome identifies the pressed button by its label.
const DialogOutcome kStay{DialogOutcome::Kind::custom, "Stay"};
const DialogOutcome kClose{DialogOutcome::Kind::custom, "Close"};

// Visiting a test page and then leaving it clears the flag, so the close is not questioned and the
// loop ends with status 0.
TEST(CloseGuard, WithNoTestOpenTheCloseGoesAhead) {
  GuardedApp g;
  ASSERT_TRUE(g.show_page(kTestPage, true));
  ASSERT_TRUE(g.show_page(kSitePage, false));
  EXPECT_TRUE(g.request_close());
  EXPECT_EQ(g.questions(), 0u);
  EXPECT_EQ(g.h.wait_for_exit(), 0);
}

TEST(CloseGuard, DuringATestTheCloseIsCancelledAndAskedOnceAtATime) {
  GuardedApp g;
  ASSERT_TRUE(g.show_page(kTestPage, true));
  EXPECT_FALSE(g.request_close());
  ASSERT_TRUE(eventually([&] { return g.h.backend().open_dialogs().size() == 1; }));
  const auto question = g.h.backend().open_dialogs().front();
  EXPECT_EQ(question.message,
            "A test is open. Your answers so far are saved. Close the app anyway?");
  EXPECT_EQ(question.title, "Close Tolva ORVEK?");
  EXPECT_EQ(question.ok_label, "Close");
  EXPECT_EQ(question.cancel_label, "Stay");
  EXPECT_EQ(question.kind, shell::MessageKind::info);
  EXPECT_TRUE(g.prompt_showing->load());

  // While prompt_showing is set, further closes are cancelled without posting a second question.
  EXPECT_FALSE(g.request_close());
  EXPECT_FALSE(g.request_close());
  std::this_thread::sleep_for(50ms);  // a second question would be posted by now
  EXPECT_EQ(g.questions(), 1u);
  EXPECT_TRUE(g.window_alive());
}

TEST(CloseGuard, StayKeepsTheWindowAndTheNextCloseAsksAgain) {
  GuardedApp g;
  ASSERT_TRUE(g.show_page(kTestPage, true));
  EXPECT_FALSE(g.request_close());
  ASSERT_TRUE(eventually([&] { return g.questions() == 1; }));
  ASSERT_TRUE(g.answer(kStay));
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(g.window_alive());

  EXPECT_FALSE(g.request_close());
  EXPECT_TRUE(eventually([&] { return g.questions() == 2; }));
  EXPECT_TRUE(g.window_alive());
}

TEST(CloseGuard, CloseDestroysTheWindowWithoutAskingAgainAndTheLoopEndsWithZero) {
  GuardedApp g;
  ASSERT_TRUE(g.show_page(kTestPage, true));
  EXPECT_FALSE(g.request_close());
  ASSERT_TRUE(eventually([&] { return g.questions() == 1; }));
  ASSERT_TRUE(g.answer(kClose));
  EXPECT_EQ(g.h.wait_for_exit(), 0);
  EXPECT_EQ(g.questions(), 1u);
}

// Only the exact label "Close", or an ok or yes outcome, confirms. A lowercase "close", cancel, no
// or a failed dialog keeps the window.
TEST(CloseGuard, OnlyTheConfirmButtonClosesTheWindow) {
  const struct {
    DialogOutcome outcome;
    bool closes;
  } cases[] = {
      {kClose, true},
      {{DialogOutcome::Kind::ok, ""}, true},
      {{DialogOutcome::Kind::yes, ""}, true},
      {kStay, false},
      {{DialogOutcome::Kind::custom, "close"}, false},
      {{DialogOutcome::Kind::cancel, ""}, false},  // Escape, the close box
      {{DialogOutcome::Kind::no, ""}, false},
      {{DialogOutcome::Kind::failed, ""}, false},
  };
  for (const auto& c : cases) {
    // The integer value of the kind is traced, since kind has no printable name here.
    SCOPED_TRACE(c.outcome.label + " kind " + std::to_string(static_cast<int>(c.outcome.kind)));
    GuardedApp g;
    ASSERT_TRUE(g.show_page(kTestPage, true));
    EXPECT_FALSE(g.request_close());
    ASSERT_TRUE(eventually([&] { return g.questions() == 1; }));
    ASSERT_TRUE(g.answer(c.outcome));
    if (c.closes) {
      EXPECT_EQ(g.h.wait_for_exit(), 0);
    } else {
      std::this_thread::sleep_for(20ms);
      EXPECT_TRUE(g.window_alive());
      // A zero timeout returns nullopt immediately while the loop is still running.
      EXPECT_EQ(g.h.wait_for_exit(0ms), std::nullopt);
    }
  }
}

// The guard reads test_open at each close request. Leaving the test while the question is still
// open therefore lets the very next close go through.
TEST(CloseGuard, LeavingTheTestWhileAskingLetsTheNextCloseThrough) {
  GuardedApp g;
  ASSERT_TRUE(g.show_page(kTestPage, true));
  EXPECT_FALSE(g.request_close());
  ASSERT_TRUE(eventually([&] { return g.questions() == 1; }));
  ASSERT_TRUE(g.show_page(kSitePage, false));
  EXPECT_TRUE(g.request_close());
  EXPECT_EQ(g.h.wait_for_exit(), 0);
}

// fail_dialogs is switched on from the loop thread. The failed question still counts as shown, but
// the guard clears prompt_showing, so a later close can ask again.
TEST(CloseGuard, AQuestionThatCannotBeShownKeepsTheWindowAndClearsTheFlag) {
  GuardedApp g;
  g.h.backend().simulate([&] { g.h.backend().fail_dialogs(true); });
  ASSERT_TRUE(g.show_page(kTestPage, true));
  EXPECT_FALSE(g.request_close());
  ASSERT_TRUE(eventually([&] { return g.questions() == 1 && !g.prompt_showing->load(); }));
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(g.window_alive());
  EXPECT_FALSE(g.request_close());
  EXPECT_TRUE(eventually([&] { return g.questions() == 2; }));
}

// While address reads fail, the watcher keeps its last result, true, instead of treating the
// failure as leaving the test. It updates once reads work again.
TEST(TestWatcher, AnUnreadableAddressKeepsTheLastAnswer) {
  GuardedApp g;
  ASSERT_TRUE(g.show_page(kTestPage, true));
  g.h.with_main_window([](HeadlessWindow& w) {
    w.fail_url_reads(true);
    w.set_url(kSitePage);
  });
  std::this_thread::sleep_for(150ms);  // several passes
  EXPECT_TRUE(g.test_open->load());
  g.h.with_main_window([](HeadlessWindow& w) { w.fail_url_reads(false); });
  EXPECT_TRUE(eventually([&] { return !g.test_open->load(); }));
}

// The program as shipped registers the guard with the watcher's flag. The
// driver ends the process with 7 once the question has kept the window; any
// other ending (the program's own 0 included) is a failure.
TEST(DesktopApp, ClosingDuringATestAsksFirst) {
  // The threadsafe style re-runs the test binary for the child, so the child starts without the
  // watcher threads left by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // earlier tests left watcher threads
  test::TempDir data;
  EXPECT_EXIT(
      {
        auto backend = std::make_unique<headless::HeadlessBackend>(data.path());
        auto* driver = backend.get();
        std::thread([driver] {
          const auto on_loop = [driver](const std::function<void(HeadlessWindow&)>& fn) {
            return test::with_main_window(*driver, fn);
          };
          // Exit 2 if the main window never appeared.
          if (!eventually([&] { return on_loop([](HeadlessWindow&) {}); })) {
            shell::exit_process(2);
          }
          on_loop([](HeadlessWindow& w) { w.set_url(kTestPage); });
          std::this_thread::sleep_for(500ms);  // many watcher passes
          bool gone = true;
          on_loop([&](HeadlessWindow& w) { gone = w.request_close(); });
          // Exit 3 if the close went through without a question, 4 if no dialog opened, and 5 if
          // the window was gone after Stay.
          if (gone) shell::exit_process(3);
          if (!eventually([&] { return driver->open_dialogs().size() == 1; })) {
            shell::exit_process(4);
          }
          driver->simulate([&] { driver->answer_dialog(kStay); });
          std::this_thread::sleep_for(50ms);
          shell::exit_process(on_loop([](HeadlessWindow&) {}) ? 7 : 5);
        }).detach();
        run_desktop_app(test::test_deployment(), std::move(backend));
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace orvek
