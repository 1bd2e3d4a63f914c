// Closing the program in WebKitGTK during a mock test asks first, with a
// real GTK dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "e2e_dialogs.h"
#include "e2e_program.h"
#include "platform/shell/panic.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using e2e::dismiss;
using e2e::Driver;
using e2e::press;
using e2e::Question;
using e2e::question_open;
using e2e::read_question;

constexpr auto kTestPage = "https://tolvaorvek.com/mock/full/1";

// A scenario that expects the program to end by itself.
[[noreturn]] void expect_the_program_to_end() {
  // Waits ten seconds for the scenario's last step to end the program. If the process is still
  // running, it records the failure and exits with code 1, so the surrounding EXPECT_EXIT, which
  // expects code 0, fails.
  std::this_thread::sleep_for(10s);
  ADD_FAILURE() << "the program is still running";
  shell::exit_process(1);
}

// Tries each way of answering the question. A second close request while the question is open must
// not open another one, and both "Stay" and the dialog's close box must leave the window shown.
// Only "Close" ends the program, and that end gives the exit code 0 that EXPECT_EXIT checks.
TEST(CloseGuardE2e, DuringATestTheCloseIsAskedAndOnlyCloseEndsTheApp) {
  Deployment deployment = e2e::site_deployment();
  deployment.window_url = kTestPage;
  EXPECT_EXIT(e2e::run_program(
                  deployment,
                  [](Driver& d) {
                    ASSERT_TRUE(d.wait_for_page(kTestPage));
                    ASSERT_TRUE(d.wait_until([&] { return d.main_window_visible(); }, 3s));
                    std::this_thread::sleep_for(1500ms);  // the watcher has looked by now

                    d.request_close();
                    ASSERT_TRUE(d.wait_until([&] { return question_open(d); }, 5s));
                    const Question q = read_question(d);
                    EXPECT_EQ(
                        q.text,
                        "A test is open. Your answers so far are saved. Close the app anyway?");
                    EXPECT_EQ(q.title, "Close Tolva ORVEK?");
                    EXPECT_EQ(q.confirm, "Close");
                    EXPECT_EQ(q.cancel, "Stay");
                    // The question is an info dialog, not a warning or an error one.
                    EXPECT_EQ(q.type, GTK_MESSAGE_INFO);
                    EXPECT_TRUE(d.main_window_visible());

                    d.request_close();  // while the question is up
                    std::this_thread::sleep_for(300ms);
                    // The count of open questions is still one, so the repeated request did not
                    // stack a second dialog.
                    EXPECT_EQ(read_question(d).open, 1);

                    ASSERT_TRUE(press(d, "Stay"));
                    ASSERT_TRUE(d.wait_until([&] { return !question_open(d); }, 3s));
                    std::this_thread::sleep_for(300ms);
                    EXPECT_TRUE(d.main_window_visible());

                    d.request_close();
                    ASSERT_TRUE(d.wait_until([&] { return question_open(d); }, 5s));
                    dismiss(d);  // the close box is not a confirmation
                    ASSERT_TRUE(d.wait_until([&] { return !question_open(d); }, 3s));
                    std::this_thread::sleep_for(300ms);
                    EXPECT_TRUE(d.main_window_visible());

                    d.request_close();
                    ASSERT_TRUE(d.wait_until([&] { return question_open(d); }, 5s));
                    d.stop_if_failed();
                    ASSERT_TRUE(press(d, "Close"));
                    // Pressing "Close" must end the program by itself; if it does not, the helper
                    // turns that into exit code 1.
                    expect_the_program_to_end();
                  }),
              ::testing::ExitedWithCode(0), "");
}

// The test page's navigation never completes, so it is never on screen. A close request must then
// end the program without a question: if a question came up, the program would keep running and
// the helper would exit with code 1.
TEST(CloseGuardE2e, ATestPageCountsOnlyOnceItIsOnScreen) {
  EXPECT_EXIT(
      e2e::run_program(e2e::site_deployment(),
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                         // The test page's host does not answer: its navigation stays pending.
                         ASSERT_TRUE(d.eval("location.href = '/mock/full/1?hold'; return true;"));
                         // The host's request log shows the held request arrived, so the
                         // navigation has started but is still pending when close is requested.
                         ASSERT_TRUE(d.wait_until([] {
                           return e2e::site_requested("GET tolvaorvek.com /mock/full/1?hold");
                         }));
                         std::this_thread::sleep_for(1500ms);  // the watcher has looked by now
                         d.request_close();
                         expect_the_program_to_end();
                       }),
      ::testing::ExitedWithCode(0), "");
}

// On the site's ordinary page a close request gets no question: the program must exit with code 0
// within the helper's ten seconds.
TEST(CloseGuardE2e, OutsideATestTheCloseEndsTheAppAtOnce) {
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 std::this_thread::sleep_for(1500ms);  // the watcher has looked
                                 d.request_close();
                                 expect_the_program_to_end();
                               }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
