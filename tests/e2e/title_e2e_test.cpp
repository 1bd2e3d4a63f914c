// The site's window title in WebKitGTK: set, cleared, and kept across starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e_program.h"
#include "file_contents.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// The title the window shows while the site has set none: at start and after a clear.
const std::string kTitle = "Tolva ORVEK Veskel";

// The file where the program keeps a set title between starts. The path is rebuilt from
// XDG_DATA_HOME on each call.
std::filesystem::path title_file() {
  return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "com.tolvaorvek.veskel" /
         "app-title.txt";
}

std::string read_all(const std::filesystem::path& path) { return test::read_text_file(path); }

// Sets the title as the site does: through the page object when it is there,
// else through the bridge it uses.
void set_title(Driver& d, const std::string& json_title) {
  // A failing ASSERT_TRUE returns only from set_title, so the calling scenario goes on to its next
  // checks.
  auto done = e2e::call_as_site(d, "setTitle", "set_app_title", "title", json_title);
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, "true");
}

// The window title may change after the call has been answered, so it is polled for up to five
// seconds.
bool shows(Driver& d, const std::string& title) {
  return d.wait_until([&] { return d.main_window_title() == title; }, 5s);
}

TEST(TitleE2e, TheSiteSetsAndClearsTheWindowTitle) {
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 EXPECT_EQ(d.main_window_title(), kTitle);
                                 // The value is JavaScript text with two leading spaces, an
                                 // escaped em dash and a trailing tab. The checks below expect the
                                 // title trimmed, both on screen and in the file.
                                 set_title(d, R"("  Week 3 \u2014 revision\t")");
                                 EXPECT_TRUE(shows(d, "Week 3 \u2014 revision"));
                                 EXPECT_EQ(read_all(title_file()), "Week 3 \u2014 revision");

                                 // Setting null brings back the default title and removes the
                                 // saved file.
                                 set_title(d, "null");
                                 EXPECT_TRUE(shows(d, kTitle));
                                 EXPECT_FALSE(std::filesystem::exists(title_file()));
                               }),
              ::testing::ExitedWithCode(0), "");
}

TEST(TitleE2e, ASandboxedPageOfTheSiteCannotSetTheTitle) {
  EXPECT_EXIT(e2e::run_program(
                  e2e::site_deployment(),
                  [](Driver& d) {
                    ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                    // Uploaded content, served from the site's host with a sandbox
                    // policy; the page has put the site's origin in window.origin.
                    const std::string upload = "https://tolvaorvek.com/veskel/sandboxed/";
                    // The script only starts the navigation and returns; wait_for_page then waits
                    // for the new URL to finish loading.
                    ASSERT_TRUE(d.eval("location.href = '" + upload + "'; return true;"));
                    ASSERT_TRUE(d.wait_for_page(upload));
                    // seenOrigin holds the opaque origin "null", while window.origin has been made
                    // to read as the site's. The checks below show that the title is still
                    // refused.
                    EXPECT_EQ(d.eval("return [window.seenOrigin, window.origin];").value_or("?"),
                              R"(["null","https://tolvaorvek.com"])");
                    // No page object is injected into the sandboxed page, so only the bridge is
                    // left to try.
                    EXPECT_EQ(d.eval("return typeof window.__TOLVA_ORVEK_APP__;").value_or("?"),
                              R"("undefined")");
                    // The rejection value is the error message itself, returned as a JSON string.
                    EXPECT_EQ(
                        d.eval("try { await __ORVEK_BRIDGE__.invoke('set_app_title', "
                               "{title: 'Uploaded'}); return 'set'; } catch (e) { return e; }")
                            .value_or("?"),
                        R"("Command set_app_title not allowed by ACL")");
                    EXPECT_EQ(d.main_window_title(), kTitle);
                    EXPECT_FALSE(std::filesystem::exists(title_file()));

                    // A page of the site itself still sets it.
                    const std::string site = "https://tolvaorvek.com/veskel?after-upload";
                    ASSERT_TRUE(d.eval("location.href = '" + site + "'; return true;"));
                    ASSERT_TRUE(d.wait_for_page(site));
                    set_title(d, R"("After the upload")");
                    EXPECT_TRUE(shows(d, "After the upload"));
                    EXPECT_EQ(read_all(title_file()), "After the upload");
                  }),
              ::testing::ExitedWithCode(0), "");
}

// Two runs of the program in turn, each in its own EXPECT_EXIT, share the title file.
TEST(TitleE2e, TheTitleSurvivesARestart) {
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 set_title(d, R"("Kept across starts")");
                                 ASSERT_TRUE(shows(d, "Kept across starts"));
                                 // The file can be written after the window already shows the
                                 // title, so the scenario waits for the file before it returns and
                                 // the process ends.
                                 ASSERT_TRUE(d.wait_until([] {
                                   return read_all(title_file()) == "Kept across starts";
                                 }));
                               }),
              ::testing::ExitedWithCode(0), "");
  // Checked in the test process after the first program's process has ended.
  ASSERT_EQ(read_all(title_file()), "Kept across starts");

  // The second start shows the saved title from the moment the window exists.
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 // Polls until a main window first exists, before any page has
                                 // loaded, so the title is read as soon as the window exists.
                                 ASSERT_TRUE(d.wait_until([&] {
                                   bool made = false;
                                   d.on_loop([&] { made = Driver::main_window() != nullptr; });
                                   return made;
                                 }));
                                 EXPECT_EQ(d.main_window_title(), "Kept across starts");
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 // Loading the site's page does not replace the saved title.
                                 EXPECT_EQ(d.main_window_title(), "Kept across starts");
                               }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
