// The title cleaner, the title command and the restore of the saved title.
#include "app/branding/title.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/branding/branding_files.h"
#include "common/files.h"
#include "headless_app.h"
#include "platform/shell/app_state.h"

namespace orvek {
namespace {

using test::ClosingApp;

// Concatenates piece times times. A count of zero or less gives an empty string.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Controls (C0, DEL and C1, tab and newline included) are dropped, not counted. The title is cut
// to 60 code points, not bytes, and is trimmed only after the cut. For example, 10 spaces plus 60
// letters are cut to 10 spaces and 50 letters, which trim to 50. 59 spaces, x and tail are cut
// after x, giving "x". Format and private-use characters are kept, and an empty result becomes
// nullopt.
TEST(CleanWindowTitle, DropsControlsKeepsSixtyAndTrims) {
  const std::string letters60 = repeat("abcdefghij", 6);
  const std::string cjk60 = repeat("漢", 60);             // 3 bytes each
  const std::string astral60 = repeat("\U0001F600", 60);  // 4 bytes each
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   \u00A0\u3000 ", std::nullopt},
      {"\x01\x02\t\n\x7f\u0085\u009f", std::nullopt},
      {"Exam week", "Exam week"},
      {"A\tB", "AB"},
      {"A\nB", "AB"},
      {"\x01Hello\u0085", "Hello"},
      {"Zero\u200Bwidth", "Zero\u200Bwidth"},
      {"\u200B", "\u200B"},
      {"  padded  ", "padded"},
      {"\u00A0nbsp\u2003", "nbsp"},
      {"keep\u00ADsoft\uE000private", "keep\u00ADsoft\uE000private"},
      {letters60, letters60},
      {letters60 + "k", letters60},
      {cjk60 + "漢", cjk60},
      {astral60 + "\U0001F600", astral60},
      {std::string(10, ' ') + letters60, letters60.substr(0, 50)},
      {letters60 + "      ", letters60},
      {repeat("\x01", 100) + letters60, letters60},  // dropped controls do not count
      {std::string(59, ' ') + "x" + "tail", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_window_title(c.in), c.out) << (c.in ? *c.in : "<none>");
  }
}

// The title file lives under a folder named after the deployment identifier.
std::filesystem::path title_file(ClosingApp& h) {
  return h.data_root() / "com.tolvaorvek.veskel" / "app-title.txt";
}

// A read error is wrapped in angle brackets, so a failed read shows up in the mismatch message
// instead of passing as text.
std::string file_text(const std::filesystem::path& path) {
  auto text = read_file_utf8(path);
  return text ? *text : "<" + text.error() + ">";
}

// The title reaches the window on the loop thread, so the check waits for it instead of reading it
// at once.
bool shows(ClosingApp& h, const std::string& title) {
  return h.wait_until([&] { return h.main_window_title() == title; });
}

TEST(SetAppTitle, AUsableTitleGoesOnTheWindowAndIntoTheFile) {
  ClosingApp h(test::main_window_only());
  // The leading spaces and control are dropped, and the trailing tab and space are trimmed, before
  // the title is stored.
  set_app_title(h.app(), "  \x01Week 3 \u2014 revision\t ");
  EXPECT_TRUE(shows(h, "Week 3 \u2014 revision"));
  EXPECT_EQ(file_text(title_file(h)), "Week 3 \u2014 revision");  // no BOM, no line end

  set_app_title(h.app(), std::string(70, 'x'));
  EXPECT_TRUE(shows(h, std::string(60, 'x')));
  EXPECT_EQ(file_text(title_file(h)), std::string(60, 'x'));
  // Written whole: no temporary file is left beside it.
  int entries = 0;
  // Exactly one entry in the folder means only the title file itself is there.
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(title_file(h).parent_path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(SetAppTitle, NoUsableTitleBringsTheConfiguredOneBackAndDeletesTheFile) {
  ClosingApp h(test::main_window_only());
  // Custom is set again before each unusable value, so that every case starts with the file
  // present.
  for (const std::optional<std::string>& unusable :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("   "), std::optional<std::string>("\x01\x02")}) {
    set_app_title(h.app(), "Custom");
    ASSERT_TRUE(shows(h, "Custom"));
    ASSERT_TRUE(std::filesystem::exists(title_file(h)));
    set_app_title(h.app(), unusable);
    EXPECT_TRUE(shows(h, "Tolva ORVEK Veskel"));
    EXPECT_FALSE(std::filesystem::exists(title_file(h)));
  }
  set_app_title(h.app(), std::nullopt);  // a missing file is no error
  EXPECT_TRUE(shows(h, "Tolva ORVEK Veskel"));
}

TEST(SetAppTitle, DoesNothingOutsideTheEdition) {
  test::HeadlessAppOptions options = test::main_window_only();
  options.deployment.identifier = "com.tolvaorvek.other";
  ClosingApp h(std::move(options));
  const std::string before = h.main_window_title();
  set_app_title(h.app(), "Custom");
  // Running an empty task on the loop flushes any queued title change before the check.
  h.backend().simulate([] {});
  EXPECT_EQ(h.main_window_title(), before);
  EXPECT_FALSE(std::filesystem::exists(h.data_root() / "com.tolvaorvek.other"));
}

TEST(SetAppTitle, AnUnusableFolderStillLetsTheTitleThrough) {
  ClosingApp h(test::main_window_only());
  // The folder is replaced by a regular file, so the title file cannot be created under it.
  std::filesystem::remove_all(h.data_root() / "com.tolvaorvek.veskel");
  ASSERT_TRUE(write_file_whole(h.data_root() / "com.tolvaorvek.veskel", std::string_view("x")));
  set_app_title(h.app(), "Still shown");
  EXPECT_TRUE(shows(h, "Still shown"));
  EXPECT_TRUE(std::filesystem::is_regular_file(h.data_root() / "com.tolvaorvek.veskel"));
}

TEST(RestoreSavedTitle, OnTheLoopThreadTheTitleIsSetAtOnce) {
  const std::string saved = std::string(100, 'y') + "\n";  // written by someone else
  test::HeadlessAppOptions options = test::main_window_only();
  // The saved file is written before the window is built, and restore_saved_title is then called
  // on the loop thread. The title is checked before setup returns, so it must be applied at once
  // and not queued. The 100 y's are cut to 60.
  options.setup = [saved, build = options.setup](const shell::App& app) -> Result<void> {
    auto title_file = app_title_path(app);
    if (!title_file || !write_file_whole(*title_file, saved)) return fail("no title file");
    if (auto built = build(app); !built) return built;
    restore_saved_title(app);
    // The test setup always uses the headless backend, which is what this cast relies on.
    auto* backend = static_cast<headless::HeadlessBackend*>(app.state().backend.get());
    if (backend->window("main")->title() != std::string(60, 'y')) {
      return fail("the saved title was not on the window at once");
    }
    return {};
  };
  ClosingApp h(std::move(options));
  EXPECT_EQ(h.main_window_title(), std::string(60, 'y'));
  EXPECT_EQ(file_text(title_file(h)), saved);  // not rewritten
}

TEST(RestoreSavedTitle, KeepsTheConfiguredTitleWhenThereIsNothingUsable) {
  ClosingApp h(test::main_window_only());
  const auto file = title_file(h);
  ASSERT_TRUE(create_folders(file.parent_path()));
  // Empty text, whitespace only and text that is not valid UTF-8 each leave the configured title.
  // A missing file does the same.
  const std::string cases[] = {"", "  \t\n", "\xff\xfe bad UTF-8"};
  for (const auto& content : cases) {
    ASSERT_TRUE(write_file_whole(file, content));
    restore_saved_title(h.app());
    h.backend().simulate([] {});
    EXPECT_EQ(h.main_window_title(), "Tolva ORVEK Veskel");
  }
  std::filesystem::remove(file);
  restore_saved_title(h.app());
  h.backend().simulate([] {});
  EXPECT_EQ(h.main_window_title(), "Tolva ORVEK Veskel");
}

}  // namespace
}  // namespace orvek
