// Closing the program in WebKitGTK during a mock test asks first, with a
// real GTK dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_program.h"
#include "platform/shell/panic.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr auto kTestPage = "https://tolvaorvek.com/mock/full/1";

// What the open message dialogs look like (GTK thread).
struct Question {
  int open = 0;
  std::string title, text, confirm, cancel;
  GtkMessageType type = GTK_MESSAGE_OTHER;
};

GtkDialog* find_question(int* count = nullptr) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  int open = 0;
  for (GList* l = toplevels; l; l = l->next) {
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      ++open;
      found = GTK_DIALOG(l->data);
    }
  }
  g_list_free(toplevels);
  if (count) *count = open;
  return found;
}

std::string button_label(GtkDialog* dialog, GtkResponseType response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  const char* label =
      button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

Question read_question(Driver& d) {
  Question q;
  d.on_loop([&] {
    GtkDialog* dialog = find_question(&q.open);
    if (!dialog) return;
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    q.title = title ? title : "";
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, "message-type", &q.type, nullptr);
    q.text = text ? text : "";
    g_free(text);
    q.confirm = button_label(dialog, GTK_RESPONSE_OK);
    q.cancel = button_label(dialog, GTK_RESPONSE_CANCEL);
  });
  return q;
}

bool question_open(Driver& d) { return read_question(d).open > 0; }

// Presses the open question's button showing `label`.
bool press(Driver& d, const std::string& label) {
  bool pressed = false;
  d.on_loop([&] {
    GtkDialog* dialog = find_question();
    if (!dialog) return;
    for (GtkResponseType response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}) {
      GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
      if (button && button_label(dialog, response) == label) {
        gtk_dialog_response(dialog, gtk_dialog_get_response_for_widget(dialog, button));
        pressed = true;
        return;
      }
    }
  });
  return pressed;
}

// Closes the open question with its own close box.
void dismiss(Driver& d) {
  d.on_loop([] {
    if (GtkDialog* dialog = find_question()) gtk_window_close(GTK_WINDOW(dialog));
  });
}

// A scenario that expects the program to end by itself.
[[noreturn]] void expect_the_program_to_end() {
  std::this_thread::sleep_for(10s);
  ADD_FAILURE() << "the program is still running";
  shell::exit_process(1);
}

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
                    EXPECT_EQ(q.type, GTK_MESSAGE_INFO);
                    EXPECT_TRUE(d.main_window_visible());

                    d.request_close();  // while the question is up
                    std::this_thread::sleep_for(300ms);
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
                    expect_the_program_to_end();
                  }),
              ::testing::ExitedWithCode(0), "");
}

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
