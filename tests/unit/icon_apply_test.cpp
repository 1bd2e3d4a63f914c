// Applying a picture as the application icon, and the reset, against real
// files in a private data folder and the headless main window.
#include "app/branding/icon_apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/branding/ico_writer.h"
#include "common/files.h"
#include "common/image/icon_png.h"
#include "common/image/png_codec.h"
#include "file_contents.h"
#include "file_stamp.h"
#include "headless_app.h"
#include "icon_expectations.h"
#include "main_window_fixture.h"
#include "png_chunks.h"
#include "png_suite.h"
#include "test_pictures.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::FileStamp;
using test::ico_name_of;
using test::padded_to;
using test::png_suite;
using test::read_text_file;
using test::stamp;
using test::window_pixels_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A picture with soft alpha, different for each seed.
Bytes picture_png(std::uint32_t side, std::uint8_t seed = 0) {
  // Alpha is 128 + (x + y) % 128, always in 128 to 255, so every picture has partial alpha; the
  // uint8_t casts wrap, so larger sides repeat colours.
  return test::square_png(side, [seed](std::uint32_t x, std::uint32_t y) {
    return test::Rgba8{
        static_cast<std::uint8_t>(x * 7 + seed), static_cast<std::uint8_t>(y * 5 + seed * 3),
        static_cast<std::uint8_t>(x ^ y ^ seed), static_cast<std::uint8_t>(128 + (x + y) % 128)};
  });
}

// Both helpers hold app_icon_lock for the whole call, the same lock the command tests show
// serialising the icon command and the restore at start.
class IconApplyTest : public test::MainWindowFixture {
 protected:
  Result<void> apply(const Bytes& png, bool save) {
    std::lock_guard lock(app_icon_lock());
    return apply_app_icon_png(h.app(), png, save);
  }
  Result<void> reset(bool forget) {
    std::lock_guard lock(app_icon_lock());
    return reset_app_icon(h.app(), forget);
  }

  std::vector<std::string> ico_files() const { return test::ico_files(folder()); }

  // The fixture's built-in window icon, the one the reset tests expect to see restored.
  const shell::Rgba& default_icon() { return *h.app().context().default_window_icon; }
};

TEST_F(IconApplyTest, SavesThePictureWritesTheIcoAndSetsTheWindowIcon) {
  const Bytes png = picture_png(48);
  auto applied = apply(png, true);
  ASSERT_TRUE(applied) << applied.error();

  const std::string ico = ico_name_of(png);
  // The expected lists are in byte order: '-' sorts before '.', so the hash-named ICO comes before
  // app-icon.choice.
  EXPECT_THAT(files(), ElementsAre(ico, "app-icon.choice", "app-icon.png"));
  // The ICO on disk equals build_ico_file of the decoded picture, so applying writes the encoder's
  // output unchanged.
  EXPECT_EQ(test::read_binary_file(folder() / ico), *build_ico_file(*decode_icon_png(png)));
  EXPECT_EQ(test::read_binary_file(folder() / "app-icon.png"), png);
  EXPECT_EQ(read_text_file(folder() / "app-icon.choice"), "logo");

  auto icon = window_icon();
  ASSERT_TRUE(icon);
  // The window icon is 256 × 256 although the picture here is 48 px.
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
  EXPECT_EQ(icon->pixels, window_pixels_of(png));
}

TEST_F(IconApplyTest, ByteLimitIsExactlyOneMebibyte) {
  const Bytes png = picture_png(64);
  // 1'048'577 is one byte over 1024 × 1024; it is refused before anything is written or any icon
  // is set.
  auto over = apply(padded_to(png, 1'048'577), true);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "picture is over 1 MB");
  EXPECT_THAT(files(), IsEmpty());
  EXPECT_THAT(icon_calls(), IsEmpty());

  // Exactly 1'048'576 bytes is still accepted and saved as given, padding included.
  const Bytes largest = padded_to(png, 1'048'576);
  ASSERT_EQ(largest.size(), 1'048'576u);
  auto applied = apply(largest, true);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(test::read_binary_file(folder() / "app-icon.png"), largest);
  // The padding is no part of the picture: the icon is the unpadded one's.
  EXPECT_THAT(ico_files(), ElementsAre(ico_name_of(png)));
  EXPECT_THAT(icon_calls(), ElementsAre("icon:256x256"));
}

TEST_F(IconApplyTest, TheSamePictureTwiceKeepsItsIcoFile) {
  const Bytes png = picture_png(32);
  ASSERT_TRUE(apply(png, true));
  const std::string ico = ico_name_of(png);
  // The stamp is taken before the second apply; it must not change, so an ICO already named for
  // this picture is not written again.
  const FileStamp before = stamp(folder() / ico);
  // Spoils the saved picture and choice so the second apply must rewrite both.
  write("app-icon.png", "stale");
  write("app-icon.choice", "default");

  ASSERT_TRUE(apply(png, true));
  EXPECT_THAT(ico_files(), ElementsAre(ico));
  EXPECT_EQ(stamp(folder() / ico), before);
  // The saved picture and choice are written every time.
  EXPECT_EQ(test::read_binary_file(folder() / "app-icon.png"), png);
  EXPECT_EQ(read_text_file(folder() / "app-icon.choice"), "logo");
  EXPECT_THAT(icon_calls(), ElementsAre("icon:256x256", "icon:256x256"));
}

TEST_F(IconApplyTest, ANewPicturePrunesTheOtherIcoFilesOnly) {
  const Bytes first = picture_png(32, 1), second = picture_png(32, 2);
  ASSERT_TRUE(apply(first, true));
  // A stale hash-named ICO, an unrelated file and an upper-case look-alike: only the lower-case
  // hash-named ICO is removed when the new picture applies.
  write("app-icon-0123456789abcdef.ico", "older");
  write("app-title.txt", "Title");
  write("APP-ICON-0123456789ABCDEF.ICO", "not ours");

  ASSERT_TRUE(apply(second, true));
  EXPECT_THAT(files(), ElementsAre("APP-ICON-0123456789ABCDEF.ICO", ico_name_of(second),
                                   "app-icon.choice", "app-icon.png", "app-title.txt"));
  EXPECT_EQ(window_icon()->pixels, window_pixels_of(second));
}

TEST_F(IconApplyTest, AFolderInTheIcoFilesPlaceFailsTheWriteAndNothingIsSaved) {
  const Bytes png = picture_png(32);
  const std::string ico = ico_name_of(png);
  write("app-icon-0123456789abcdef.ico", "older");
  // A directory occupies the ICO's path, so writing the ICO fails with the operating system's
  // error text.
  ASSERT_TRUE(fs::create_directory(folder() / ico));

  auto applied = apply(png, true);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "Is a directory (os error 21)");
  // Nothing after the write ran: no save, no window icon, no pruning.
  EXPECT_THAT(files(), ElementsAre("app-icon-0123456789abcdef.ico", ico));
  EXPECT_TRUE(fs::is_directory(folder() / ico));
  EXPECT_THAT(icon_calls(), IsEmpty());
}

TEST_F(IconApplyTest, WithoutSavingThePictureAndChoiceAreLeftAlone) {
  write("app-icon.png", "earlier picture");
  write("app-icon.choice", "default");
  const FileStamp png_before = stamp(folder() / "app-icon.png");
  const FileStamp choice_before = stamp(folder() / "app-icon.choice");

  const Bytes png = picture_png(32);
  // With save false the ICO is still written and the window icon set, but the picture and choice
  // files keep their contents and stamps.
  ASSERT_TRUE(apply(png, false));
  EXPECT_THAT(files(), ElementsAre(ico_name_of(png), "app-icon.choice", "app-icon.png"));
  EXPECT_EQ(stamp(folder() / "app-icon.png"), png_before);
  EXPECT_EQ(stamp(folder() / "app-icon.choice"), choice_before);
  EXPECT_EQ(read_text_file(folder() / "app-icon.png"), "earlier picture");
  EXPECT_EQ(read_text_file(folder() / "app-icon.choice"), "default");
  EXPECT_EQ(window_icon()->pixels, window_pixels_of(png));
}

TEST_F(IconApplyTest, AnUnusableFolderFailsAfterThePictureChecks) {
  // The data folder's path is made a regular file.
  ASSERT_TRUE(write_file_whole(folder(), std::string_view("a file, not a folder")));
  // A bad picture is still reported as "not a PNG", so the picture checks run before the folder is
  // touched.
  EXPECT_EQ(apply(Bytes{1, 2, 3}, true).error(), "not a PNG");
  auto applied = apply(picture_png(32), true);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "Not a directory (os error 20)");
  EXPECT_THAT(icon_calls(), IsEmpty());
}

// Valid files within the size rule become the icon; the others are refused
// by the size rule; the corrupt x* files are refused and change nothing.
TEST_F(IconApplyTest, EveryPngSuiteFile) {
  int applied = 0, corrupt = 0;
  for (const auto& path : png_suite()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const Bytes png = test::read_binary_file(path);
    const auto files_before = files();
    const std::size_t icons_before = icon_calls().size();
    auto result = apply(png, true);

    // Suite files whose names start with 'x' are corrupt; each must fail with a PNG error and
    // leave the files and icon calls as they were.
    if (name[0] == 'x') {
      ++corrupt;
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error() == "not a PNG" || result.error().starts_with("bad PNG: "))
          << result.error();
      EXPECT_EQ(files(), files_before);
      EXPECT_EQ(icon_calls().size(), icons_before);
      continue;
    }
    // The header's dimensions decide the outcome: outside the size rule the error names width and
    // height joined by a multiplication sign.
    auto header = PngDecoder::open(png);
    ASSERT_TRUE(header) << header.error();
    const std::uint32_t w = header->width(), h = header->height();
    // E.g. 32 × 32 passes, while 8 × 8 (too small) or 32 × 16 (not square) fails.
    if (w != h || w < 16 || w > 1024) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "picture must be square, 16 to 1024 px, got " + std::to_string(w) +
                                    "\u00D7" + std::to_string(h));
      continue;
    }
    ++applied;
    ASSERT_TRUE(result) << result.error();
    // One ICO file, named for its content (cheaper than building it again).
    const auto icos = ico_files();
    ASSERT_EQ(icos.size(), 1u);
    // The single ICO's name must be the hash of its own bytes.
    EXPECT_EQ(icos[0], icon_file_name(test::read_binary_file(folder() / icos[0])));
    EXPECT_THAT(files(), ElementsAre(icos[0], "app-icon.choice", "app-icon.png"));
    EXPECT_EQ(test::read_binary_file(folder() / "app-icon.png"), png);
    auto icon = window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 256u);
    EXPECT_EQ(icon->pixels, window_pixels_of(png));
  }
  // Lower bounds make sure the suite was found and that both outcomes were exercised.
  EXPECT_GT(applied, 100);
  EXPECT_GT(corrupt, 10);
}

TEST_F(IconApplyTest, ResetWithForgetDeletesThePictureAndChoosesTheDefault) {
  ASSERT_TRUE(apply(picture_png(32), true));
  write("app-icon-0123456789abcdef.ico", "older");
  write("app-title.txt", "Title");

  // Forgetting removes the saved picture and every hash-named ICO, keeps unrelated files, writes
  // "default" and sets the default window icon.
  ASSERT_TRUE(reset(true));
  EXPECT_THAT(files(), ElementsAre("app-icon.choice", "app-title.txt"));
  EXPECT_EQ(read_text_file(folder() / "app-icon.choice"), "default");
  auto icon = window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, default_icon().width);
  EXPECT_EQ(icon->pixels, default_icon().pixels);
}

TEST_F(IconApplyTest, ResetWithForgetAndNoPictureStillChoosesTheDefault) {
  // Works on an empty folder, creating only the choice file.
  ASSERT_TRUE(reset(true));
  EXPECT_THAT(files(), ElementsAre("app-icon.choice"));
  EXPECT_EQ(read_text_file(folder() / "app-icon.choice"), "default");
}

TEST_F(IconApplyTest, ResetWithoutForgetKeepsThePictureAndChoice) {
  const Bytes png = picture_png(32);
  ASSERT_TRUE(apply(png, true));
  const FileStamp choice_before = stamp(folder() / "app-icon.choice");

  // Without forget the ICO is still removed, but the picture and choice stay; the second icon call
  // shows the default icon is 32 × 32.
  ASSERT_TRUE(reset(false));
  EXPECT_THAT(files(), ElementsAre("app-icon.choice", "app-icon.png"));
  EXPECT_EQ(test::read_binary_file(folder() / "app-icon.png"), png);
  EXPECT_EQ(stamp(folder() / "app-icon.choice"), choice_before);
  EXPECT_THAT(icon_calls(), ElementsAre("icon:256x256", "icon:32x32"));
}

TEST_F(IconApplyTest, ResetSetsTheWindowIconEvenWhenTheFolderIsUnusable) {
  ASSERT_TRUE(write_file_whole(folder(), std::string_view("a file, not a folder")));
  // The window icon is set before the folder is used, so it changes even though the folder fails.
  auto result = reset(true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
  EXPECT_THAT(icon_calls(), ElementsAre("icon:32x32"));
}

TEST_F(IconApplyTest, ResetStopsWhenTheChoiceCannotBeWritten) {
  ASSERT_TRUE(apply(picture_png(32), true));
  ASSERT_TRUE(fs::remove(folder() / "app-icon.choice"));
  ASSERT_TRUE(fs::create_directory(folder() / "app-icon.choice"));

  // A directory at the choice path makes the choice write fail; the steps before it have already
  // run.
  auto result = reset(true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
  // The picture is already gone; the ICO file is not pruned.
  EXPECT_FALSE(fs::exists(folder() / "app-icon.png"));
  EXPECT_EQ(ico_files().size(), 1u);
}

}  // namespace
}  // namespace orvek
