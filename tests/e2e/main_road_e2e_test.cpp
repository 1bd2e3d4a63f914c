// The program in WebKitGTK against the local test site.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e_program.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using e2e::Driver;

bool maximized(Driver& d) {
  bool result = false;
  d.on_loop([&] {
    if (GtkWindow* w = Driver::main_window()) result = gtk_window_is_maximized(w);
  });
  return result;
}

TEST(MainRoadE2e, HiddenUntilTheFirstLoadThenShownMaximizedAndFocused) {
  EXPECT_EXIT(
      e2e::run_program(e2e::site_deployment(),
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                         ASSERT_TRUE(d.wait_until([&] { return d.main_window_visible(); }, 3s));
                         EXPECT_TRUE(d.wait_until([&] { return maximized(d); }, 3s));
                         EXPECT_EQ(d.main_window_title(), "Tolva ORVEK Veskel");
                         auto heading = d.eval("return document.querySelector('h1') !== null;");
                         ASSERT_TRUE(heading);
                         EXPECT_EQ(*heading, "true");
                         d.request_close();
                         std::this_thread::sleep_for(10s);
                       }),
      ::testing::ExitedWithCode(0), "");
}

TEST(MainRoadE2e, APageThatNeverFinishesIsShownAtFiveSeconds) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://tolvaorvek.com/slow";
  EXPECT_EXIT(
      e2e::run_program(deployment,
                       [](Driver& d) {
                         const auto start = std::chrono::steady_clock::now();
                         std::this_thread::sleep_for(3s);
                         EXPECT_FALSE(d.main_window_visible());
                         ASSERT_TRUE(d.wait_until([&] { return d.main_window_visible(); }, 10s));
                         EXPECT_GE(std::chrono::steady_clock::now() - start, 4s);
                       }),
      ::testing::ExitedWithCode(0), "");
}

TEST(MainRoadE2e, AFailedLoadRevealsAtOnce) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = "https://tolvaorvek.com:9/veskel";  // nothing listens there
  // A fallback far away: only the failed load can show the window in time.
  deployment.timings.reveal_fallback = std::chrono::minutes(5);
  EXPECT_EXIT(
      e2e::run_program(deployment,
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_until([&] { return d.main_window_visible(); }, 60s));
                       }),
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
