// Re-applying the stored icon choice at start: the thread body on its own,
// and as the setup hook starts it in the edition build.
#include "app/branding/icon_restore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/main_window.h"
#include "common/files.h"
#include "file_stamp.h"
#include "headless_app.h"
#include "icon_expectations.h"
#include "main_window_fixture.h"
#include "test_pictures.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::FileStamp;
using test::ico_name_of;
using test::stamp;
using test::window_pixels_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Named like an ICO file left from an earlier picture; whether it survives shows whether the
// restore pruned ICO files.
constexpr const char* kOlderIco = "app-icon-0123456789abcdef.ico";

Bytes picture_png() {
  // 40 × 40, with every channel varying and alpha from 100 to 178, so a swapped channel or a lost
  // alpha shows in the window pixels.
  return test::square_png(40, [](std::uint32_t x, std::uint32_t y) {
    return test::Rgba8{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 6), 90,
                       static_cast<std::uint8_t>(100 + x + y)};
  });
}

class IconRestoreTest : public test::MainWindowFixture {
 protected:
  // Runs the thread body here and gives what it wrote to standard error.
  std::string restore() {
    ::testing::internal::CaptureStderr();
    // Called directly on the test thread, so all its effects are in place when it returns.
    restore_app_icon_at_start(h.app());
    return ::testing::internal::GetCapturedStderr();
  }
};

// applied: the ICO named after the picture replaces the older one and the window shows the
// picture. reset: the ICO is removed and the default icon is set. nothing: files and icon are left
// untouched.
enum class Outcome { applied, reset, nothing };

struct ChoiceCase {
  const char* choice;
  Outcome outcome;
};
// Prints the choice in quotes in gtest's output, so leading and trailing whitespace is visible.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << '"' << c.choice << '"'; }

class IconRestoreChoiceTest : public IconRestoreTest,
                              public ::testing::WithParamInterface<ChoiceCase> {};

// The saved picture, the choice and an older ICO file are in place; the
// choice decides. Neither the picture nor the choice file is ever rewritten.
TEST_P(IconRestoreChoiceTest, TheTrimmedChoiceDecides) {
  const Bytes png = picture_png();
  write("app-icon.png", png);
  write("app-icon.choice", std::string_view(GetParam().choice));
  write(kOlderIco, "older");
  // Stamps taken before the restore prove afterwards that neither file was rewritten.
  const FileStamp png_before = stamp(folder() / "app-icon.png");
  const FileStamp choice_before = stamp(folder() / "app-icon.choice");

  // Every outcome, even nothing, writes nothing to standard error.
  EXPECT_EQ(restore(), "");

  switch (GetParam().outcome) {
    case Outcome::applied: {
      EXPECT_THAT(files(), ElementsAre(ico_name_of(png), "app-icon.choice", "app-icon.png"));
      auto icon = window_icon();
      ASSERT_TRUE(icon);
      EXPECT_EQ(icon->pixels, window_pixels_of(png));
      break;
    }
    case Outcome::reset:
      EXPECT_THAT(files(), ElementsAre("app-icon.choice", "app-icon.png"));
      // Exactly one icon call, at 32 × 32, the size of the default window icon.
      EXPECT_THAT(icon_calls(), ElementsAre("icon:32x32"));
      EXPECT_EQ(window_icon()->pixels, h.app().context().default_window_icon->pixels);
      break;
    case Outcome::nothing:
      EXPECT_THAT(files(), ElementsAre(kOlderIco, "app-icon.choice", "app-icon.png"));
      EXPECT_THAT(icon_calls(), IsEmpty());
      break;
  }
  EXPECT_EQ(stamp(folder() / "app-icon.png"), png_before);
  EXPECT_EQ(stamp(folder() / "app-icon.choice"), choice_before);
}

// Trimming removes whitespace at both ends, including tab, CR LF, no-break and ideographic spaces.
// After that the match is exact and case-sensitive, so capitals, punctuation, quotes, an inner
// space or a zero-width space inside the word give nothing.
INSTANTIATE_TEST_SUITE_P(
    Choices, IconRestoreChoiceTest,
    ::testing::Values(
        ChoiceCase{"logo", Outcome::applied}, ChoiceCase{"logo\n", Outcome::applied},
        ChoiceCase{" logo ", Outcome::applied},
        ChoiceCase{"\u00A0\tlogo\u3000\r\n", Outcome::applied},
        ChoiceCase{"default", Outcome::reset}, ChoiceCase{" default ", Outcome::reset},
        ChoiceCase{"default\r\n", Outcome::reset}, ChoiceCase{"LOGO", Outcome::nothing},
        ChoiceCase{"Default", Outcome::nothing}, ChoiceCase{"", Outcome::nothing},
        ChoiceCase{"logo.", Outcome::nothing}, ChoiceCase{"logo logo", Outcome::nothing},
        ChoiceCase{"\"logo\"", Outcome::nothing}, ChoiceCase{"lo\u200Bgo", Outcome::nothing}));

struct FailureCase {
  const char* name;
  std::optional<Bytes> png;  // none: no "app-icon.png"
  // A prefix only, since bad PNG messages end in a decoder detail.
  const char* line_start;
};

Bytes cut_in_half(Bytes png) {
  png.resize(png.size() / 2);
  return png;
}

// "logo" whose picture is gone or broken: one line, and nothing else changes.
TEST_F(IconRestoreTest, APictureThatCannotBeAppliedGivesOneLine) {
  const FailureCase cases[] = {
      {"missing", std::nullopt, "app icon at start: No such file or directory (os error 2)\n"},
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
       "app icon at start: not a PNG\n"},
      {"cut off", cut_in_half(picture_png()), "app icon at start: bad PNG: "},
      {"too small", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
       "app icon at start: bad PNG: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an emptied folder.
    fs::remove_all(folder());
    write("app-icon.choice", "logo");
    write(kOlderIco, "older");
    if (c.png) write("app-icon.png", *c.png);
    const auto files_before = files();

    const std::string line = restore();
    EXPECT_THAT(line, ::testing::StartsWith(c.line_start));
    // Exactly one line, ending in a newline.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_TRUE(line.ends_with("\n"));
    EXPECT_EQ(files(), files_before);
  }
  // No case, whatever its error, sets an icon.
  EXPECT_THAT(icon_calls(), IsEmpty());
}

// Never branded, an unreadable choice or no usable folder: a silent end.
TEST_F(IconRestoreTest, NoReadableChoiceEndsSilently) {
  // No branding files at all.
  EXPECT_EQ(restore(), "");

  write("app-icon.png", picture_png());
  // A leading 0xFF byte is not valid UTF-8, so the choice cannot be read and nothing is done,
  // though the picture is present.
  write("app-icon.choice", std::string_view("\xFFlogo"));
  EXPECT_EQ(restore(), "");
  EXPECT_THAT(files(), ElementsAre("app-icon.choice", "app-icon.png"));

  ASSERT_TRUE(fs::remove(folder() / "app-icon.choice"));
  // A directory in the choice file's place cannot be read as a file.
  ASSERT_TRUE(fs::create_directory(folder() / "app-icon.choice"));
  EXPECT_EQ(restore(), "");

  fs::remove_all(folder());
  // The data folder path itself is now a file, so there is no usable folder.
  ASSERT_TRUE(write_file_whole(folder(), std::string_view("a file, not a folder")));
  EXPECT_EQ(restore(), "");
  EXPECT_THAT(icon_calls(), IsEmpty());
}

// The program's own setup hook starts the restore in the edition build.
TEST(IconRestoreAtStart, TheSetupHookRestoresTheSavedPicture) {
  const Bytes png = picture_png();
  test::HeadlessAppOptions options;
  // The files are written inside the setup hook, before setup_main_window starts the restore, so
  // the restore thread finds them.
  options.setup = [png, deployment = options.deployment](const shell::App& app) -> Result<void> {
    auto folder = app.local_data_folder();
    if (!folder || !create_folders(*folder) || !write_file_whole(*folder / "app-icon.png", png) ||
        !write_file_whole(*folder / "app-icon.choice", std::string_view("logo\n"))) {
      return fail("cannot write the branding files");
    }
    return setup_main_window(app, make_shared_flag(), deployment);
  };
  test::HeadlessApp h(std::move(options));
  const Bytes expected = window_pixels_of(png);

  // The restore runs on its own thread, so the icon is polled through simulate until it equals the
  // picture's window pixels.
  EXPECT_TRUE(h.wait_until([&] {
    bool restored = false;
    h.backend().simulate([&] {
      auto* window = h.backend().window("main");
      auto icon = window ? window->icon() : std::nullopt;
      restored = icon && icon->pixels == expected;
    });
    return restored;
  }));
  // The ICO named after the picture has been written into the app's data folder.
  EXPECT_TRUE(fs::exists(h.data_root() / "com.tolvaorvek.veskel" / ico_name_of(png)));
  // Destroying the last window ends the app, which wait_for_exit confirms.
  h.with_main_window([](headless::HeadlessWindow& w) { w.destroy(); });
  EXPECT_TRUE(h.wait_for_exit());
}

}  // namespace
}  // namespace orvek
