// The icon command against real files and the headless main window: the
// argument forms, the reset, the edition gate, and the serialisation of
// icon changes by the icon lock.
#include "app/branding/icon_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/branding/icon_apply.h"
#include "app/branding/icon_restore.h"
#include "base64_text.h"
#include "common/files.h"
#include "file_contents.h"
#include "headless_app.h"
#include "icon_expectations.h"
#include "main_window_fixture.h"
#include "test_pictures.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using test::base64_of;
using test::ico_name_of;
using test::read_binary_file;
using test::read_text_file;
using test::window_pixels_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only this exact lower-case prefix is stripped; an upper-case one is left in and fails base64
// decoding at ':' (symbol 58, offset 4).
constexpr std::string_view kPrefix = "data:image/png;base64,";

Bytes picture_png(std::uint8_t seed) {
  // 32 px pictures that differ by seed in red and blue, with alpha 128 + x + y, in 128 to 190.
  return test::square_png(32, [seed](std::uint32_t x, std::uint32_t y) {
    return test::Rgba8{static_cast<std::uint8_t>(x * 8 + seed), static_cast<std::uint8_t>(y * 8),
                       seed, static_cast<std::uint8_t>(128 + x + y)};
  });
}

std::string data_url(const Bytes& png) { return std::string(kPrefix) + base64_of(png); }

class IconCommandTest : public test::MainWindowFixture {
 protected:
  using MainWindowFixture::MainWindowFixture;

  // Runs the command here and gives what it wrote to standard error.
  std::string command(std::optional<std::string> png) {
    ::testing::internal::CaptureStderr();
    // set_app_icon reports failures on standard error, so an empty capture means success.
    set_app_icon(h.app(), std::move(png));
    return ::testing::internal::GetCapturedStderr();
  }

  // The files and window icon that applying `png` leaves.
  void expect_applied(const Bytes& png) {
    EXPECT_THAT(files(), ElementsAre(ico_name_of(png), "app-icon.choice", "app-icon.png"));
    EXPECT_EQ(read_binary_file(folder() / "app-icon.png"), png);
    EXPECT_EQ(read_text_file(folder() / "app-icon.choice"), "logo");
    auto icon = window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixels, window_pixels_of(png));
  }
};

TEST_F(IconCommandTest, AppliesADataUrlOrBareBase64WithWhiteSpaceAround) {
  const Bytes first = picture_png(1), second = picture_png(2);
  // Leading and trailing white space, including ideographic space and paragraph separator, is
  // trimmed before decoding.
  EXPECT_EQ(command("\n\u3000 " + data_url(first) + "\t\u2029"), "");
  expect_applied(first);
  EXPECT_EQ(command(" " + base64_of(second) + "\r\n"), "");
  expect_applied(second);
}

// Each failure is one line; no file and no icon changes.
TEST_F(IconCommandTest, AFailureWritesOneLineAndChangesNothing) {
  const std::string encoded = base64_of(picture_png(1));
  const struct {
    std::string png;
    const char* line;
  } cases[] = {
      {"", "app icon: not a PNG\n"},
      {" \t\r\n\u00A0\u3000", "app icon: not a PNG\n"},
      {std::string(kPrefix), "app icon: not a PNG\n"},
      {"\n" + std::string(kPrefix) + " ", "app icon: not a PNG\n"},
      {"DATA:IMAGE/PNG;BASE64," + encoded, "app icon: not base64: Invalid symbol 58, offset 4.\n"},
      {std::string(kPrefix) + " " + encoded,
       "app icon: not base64: Invalid symbol 32, offset 0.\n"},
      {std::string(kPrefix) + encoded.substr(0, 8) + "\n" + encoded.substr(8),
       "app icon: not base64: Invalid symbol 10, offset 8.\n"},
      {std::string(1'398'109, 'A'), "app icon: picture is over 1 MB\n"},
      {base64_of(Bytes{'G', 'I', 'F', '8', '9', 'a'}), "app icon: not a PNG\n"},
  };
  // White space inside the data is not trimmed: a space right after the prefix fails at offset 0
  // and a newline after 8 characters at offset 8; a long enough run of 'A's is refused by the size
  // limit, and a valid GIF header decodes but is not a PNG.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.png.substr(0, 40));
    EXPECT_EQ(command(c.png), c.line);
  }
  // None of the failures wrote a file or set an icon.
  EXPECT_THAT(files(), IsEmpty());
  EXPECT_THAT(icon_calls(), IsEmpty());
}

TEST_F(IconCommandTest, NoPictureResetsAndForgets) {
  ASSERT_EQ(command(data_url(picture_png(1))), "");
  ASSERT_TRUE(write_file_whole(folder() / "app-icon-0123456789abcdef.ico", std::string_view("x")));

  // No picture means reset with forget: only the choice file remains and the 32 × 32 default icon
  // is set.
  EXPECT_EQ(command(std::nullopt), "");
  EXPECT_THAT(files(), ElementsAre("app-icon.choice"));
  EXPECT_EQ(read_text_file(folder() / "app-icon.choice"), "default");
  EXPECT_THAT(icon_calls(), ElementsAre("icon:256x256", "icon:32x32"));
  EXPECT_EQ(window_icon()->pixels, h.app().context().default_window_icon->pixels);
}

TEST_F(IconCommandTest, AFailedResetWritesItsLine) {
  ASSERT_EQ(command(data_url(picture_png(1))), "");
  ASSERT_TRUE(fs::remove(folder() / "app-icon.choice"));
  ASSERT_TRUE(fs::create_directory(folder() / "app-icon.choice"));
  // A failed reset is reported with the same "app icon: " prefix as a failed apply.
  EXPECT_EQ(command(std::nullopt), "app icon: Is a directory (os error 21)\n");
}

Deployment other_build() {
  Deployment d = test::test_deployment();
  // A different identifier makes this a build outside the edition.
  d.identifier = "com.tolvaorvek.other";
  return d;
}

class IconCommandOtherBuildTest : public IconCommandTest {
 protected:
  IconCommandOtherBuildTest() : IconCommandTest(other_build()) {}
};

TEST_F(IconCommandOtherBuildTest, ChangesNothingOutsideTheEdition) {
  EXPECT_EQ(command(data_url(picture_png(1))), "");
  EXPECT_EQ(command(std::nullopt), "");
  // Even invalid text is silent outside the edition, and neither that build's folder nor the
  // fixture's folder is created.
  EXPECT_EQ(command("not base64"), "");
  EXPECT_FALSE(fs::exists(h.data_root() / "com.tolvaorvek.other" / "app-icon.choice"));
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_THAT(icon_calls(), IsEmpty());
}

// Both calls are applied; whichever got the lock second leaves its picture,
// its ICO file and its window icon.
TEST_F(IconCommandTest, TwoCommandsAtOnceApplyOneAfterTheOther) {
  const Bytes pictures[] = {picture_png(1), picture_png(2)};
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    // The latch releases both threads together, and the four rounds give the race several chances
    // to interleave.
    std::latch start(2);
    auto call = [&](const Bytes& png) {
      start.arrive_and_wait();
      set_app_icon(h.app(), data_url(png));
    };
    ::testing::internal::CaptureStderr();
    std::thread a(call, pictures[0]), b(call, pictures[1]);
    a.join();
    b.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Each round adds two icon calls, so both commands ran to the end.
    EXPECT_EQ(icon_calls().size(), 2u * round);
    const Bytes saved = read_binary_file(folder() / "app-icon.png");
    ASSERT_TRUE(saved == pictures[0] || saved == pictures[1]);
    // Whichever picture was saved, its ICO, choice and window icon must all agree with it.
    expect_applied(saved);
  }
}

// A command issued while another holder has the lock waits, as does the
// restore at start; once the lock is free both run, one after the other,
// and the command's picture is the one that stays either way.
TEST_F(IconCommandTest, TheRestoreAtStartAndACommandSerialise) {
  const Bytes saved = picture_png(1), sent = picture_png(2);
  ASSERT_TRUE(create_folders(folder()));
  ASSERT_TRUE(write_file_whole(folder() / "app-icon.png", saved));
  ASSERT_TRUE(write_file_whole(folder() / "app-icon.choice", std::string_view("logo")));

  ::testing::internal::CaptureStderr();
  // Holding the lock blocks both threads; after 200 ms the files must still be the ones written
  // above, with no icon calls.
  std::unique_lock holder(app_icon_lock());
  std::thread restore([app = h.app()] { restore_app_icon_at_start(app); });
  std::thread command([app = h.app(), png = data_url(sent)] { set_app_icon(app, png); });
  std::this_thread::sleep_for(200ms);
  EXPECT_THAT(files(), ElementsAre("app-icon.choice", "app-icon.png"));
  EXPECT_THAT(icon_calls(), IsEmpty());
  holder.unlock();
  restore.join();
  command.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // Two icon calls: one from the restore and one from the command.
  EXPECT_EQ(icon_calls().size(), 2u);
  expect_applied(sent);
}

}  // namespace
}  // namespace orvek
