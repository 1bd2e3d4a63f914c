// The program in WebKitGTK against the local test site.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "comma_locale.h"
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

bool focused(Driver& d) {
  bool result = false;
  d.on_loop([&] {
    if (GtkWindow* w = Driver::main_window()) result = gtk_window_is_active(w);
  });
  return result;
}

// The page-load events of the main web view, each with whether the main
// window was visible at that moment. An emission hook runs before every
// handler of the signal, the program's reveal among them, so a finished
// load is noted as the program is about to see it.
struct LoadNote {
  WebKitLoadEvent event;
  bool window_visible;
};
std::vector<LoadNote> load_notes;  // GTK thread only
WebKitWebView* noted_view = nullptr;

gboolean note_load(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
  if (!noted_view) noted_view = view;  // the main web view is the first one made
  if (view == noted_view && count == 2) {
    GtkWindow* window = Driver::main_window();
    // The window manager here focuses every window that appears; asked not
    // to, it leaves the focus to the program's own request.
    if (window) gtk_window_set_focus_on_map(window, FALSE);
    load_notes.push_back({static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1])),
                          window && gtk_widget_get_visible(GTK_WIDGET(window))});
  }
  return TRUE;
}

// Before the program starts, so that no event is missed. GTK is set up here
// first (the program's own set-up then finds it done) because signals exist
// once their class does.
void note_main_page_loads() {
  gtk_init(nullptr, nullptr);
  g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, note_load,
                             nullptr, nullptr);
}

TEST(MainRoadE2e, HiddenUntilTheFirstLoadThenShownMaximizedAndFocused) {
  Deployment deployment = e2e::site_deployment();
  // A fallback far away: only the finished load can show the window.
  deployment.timings.reveal_fallback = std::chrono::minutes(5);
  EXPECT_EXIT(
      {
        note_main_page_loads();
        e2e::run_program(deployment, [](Driver& d) {
          ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
          ASSERT_TRUE(d.wait_until([&] { return d.main_window_visible(); }, 3s));
          std::vector<LoadNote> notes;
          d.on_loop([&] { notes = load_notes; });
          const auto finished = std::find_if(notes.begin(), notes.end(), [](const LoadNote& n) {
            return n.event == WEBKIT_LOAD_FINISHED;
          });
          ASSERT_NE(finished, notes.end());
          ASSERT_EQ(notes.front().event, WEBKIT_LOAD_STARTED);
          for (auto note = notes.begin(); note <= finished; ++note) {
            EXPECT_FALSE(note->window_visible) << "at load event " << note->event;
          }
          EXPECT_TRUE(d.wait_until([&] { return maximized(d); }, 3s));
          EXPECT_TRUE(d.wait_until([&] { return focused(d); }, 3s));
          EXPECT_EQ(d.main_window_title(), "Tolva ORVEK Veskel");
          auto heading = d.eval("return document.querySelector('h1') !== null;");
          ASSERT_TRUE(heading);
          EXPECT_EQ(*heading, "true");
          d.request_close();
          std::this_thread::sleep_for(10s);
        });
      },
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

// The main window's background colour as its style says, and the web view's.
struct Backgrounds {
  std::string window;
  std::string web_view;
};

Backgrounds backgrounds(Driver& d) {
  Backgrounds result;
  d.on_loop([&] {
    GtkWindow* window = Driver::main_window();
    WebKitWebView* view = Driver::main_web_view();
    if (!window || !view) return;
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
    GdkRGBA* color = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style),
                          GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &color, nullptr);
    if (color) {
      gchar* text = gdk_rgba_to_string(color);
      result.window = text;
      g_free(text);
      gdk_rgba_free(color);
    }
    GdkRGBA view_color{};
    webkit_web_view_get_background_color(view, &view_color);
    gchar* text = gdk_rgba_to_string(&view_color);
    result.web_view = text;
    g_free(text);
  });
  return result;
}

// GTK puts the process in the user's locale at start; where that writes a
// decimal comma the window's colour rule must still be read.
TEST(MainRoadE2e, WindowAndWebViewAreOpaqueWhiteUnderADecimalCommaLocale) {
  const std::string locale = test::find_comma_locale();
  if (locale.empty()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  EXPECT_EXIT(
      {
        setenv("LC_ALL", locale.c_str(), 1);
        e2e::run_program(e2e::site_deployment(), [](Driver& d) {
          ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
          const Backgrounds colors = backgrounds(d);
          EXPECT_EQ(colors.window, "rgb(255,255,255)");
          EXPECT_EQ(colors.web_view, "rgb(255,255,255)");
        });
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
