// The site's application icon in WebKitGTK: set, reset, and restored at the
// next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base64_text.h"
#include "common/files.h"
#include "e2e_program.h"
#include "file_contents.h"
#include "icon_expectations.h"
#include "platform/shell/system.h"
#include "test_pictures.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Driver;
using Bytes = std::vector<std::uint8_t>;

// XDG_DATA_HOME must be set: its value goes straight into fs::path, and the program keeps its
// saved icon files in this folder beneath it.
fs::path data_folder() { return fs::path(std::getenv("XDG_DATA_HOME")) / "com.tolvaorvek.veskel"; }

// A 96 by 96 picture with red growing with x, green with y, and blue fixed at 200. Its first eight
// columns are fully transparent, so comparisons also cover alpha. For example, pixel (10, 20) is
// RGBA (20, 40, 200, 255); x * 2 stays at most 190, so nothing wraps.
Bytes picture_png() {
  return test::square_png(96, [](std::uint32_t x, std::uint32_t y) {
    return test::Rgba8{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 2), 200,
                       static_cast<std::uint8_t>(x < 8 ? 0 : 255)};
  });
}

// The window icon GTK holds, as rows of RGBA without padding.
struct Icon {
  int width = 0;
  int height = 0;
  Bytes pixels;
  bool operator==(const Icon&) const = default;
};

// Reads the icon on the GTK loop. The result is empty when there is no window, no icon, or a
// pixbuf that is not 8-bit four-channel, so such a state never equals an expected Icon.
std::optional<Icon> window_icon(Driver& d) {
  std::optional<Icon> icon;
  d.on_loop([&] {
    GtkWindow* window = Driver::main_window();
    GdkPixbuf* pixbuf = window ? gtk_window_get_icon(window) : nullptr;
    if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf) != 4 ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
      return;
    }
    Icon out{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
    const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Copies width * 4 bytes per row and skips the rest of each rowstride. This way two icons
    // compare equal byte for byte whatever row padding GTK used.
    for (int y = 0; y < out.height; ++y) {
      out.pixels.insert(out.pixels.end(), data + y * stride, data + y * stride + out.width * 4);
    }
    icon = std::move(out);
  });
  return icon;
}

// The window icon expected for a picture is 256 by 256, with the pixels test::window_pixels_of
// gives for that PNG.
Icon expected_icon(const Bytes& png) { return {256, 256, test::window_pixels_of(png)}; }
Icon default_icon() {
  // The default icon is dereferenced without a check, so it must load for the comparison to be
  // built.
  const auto icon = shell::load_default_window_icon();
  return {static_cast<int>(icon->width), static_cast<int>(icon->height), icon->pixels};
}

// Polls for up to five seconds, because the icon changes on the GTK loop some time after the
// site's call returns.
bool shows(Driver& d, const Icon& expected) {
  return d.wait_until([&] { return window_icon(d) == expected; }, 5s);
}

// Sets the icon as the site does: through the page object when it is there,
// else through the bridge it uses. `argument` is JavaScript.
void set_icon(Driver& d, const std::string& argument) {
  // The call's result holds an error text when it could not run; otherwise it holds the call's
  // value as text, which must be "true".
  auto done = e2e::call_as_site(d, "setIcon", "set_app_icon", "png", argument);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done, "true");
}

// Setting a PNG saves it as app-icon.png, records "logo" as the choice and leaves one .ico file.
// Setting null removes the picture and every .ico file and records "default".
TEST(IconE2e, TheSiteSetsTheIconAndPutsTheBuiltInOneBack) {
  EXPECT_EXIT(e2e::run_program(
                  e2e::site_deployment(),
                  [](Driver& d) {
                    ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                    EXPECT_TRUE(shows(d, default_icon()));

                    const Bytes png = picture_png();
                    // The picture goes to the site call as a JavaScript string literal holding a
                    // base64 PNG data URL.
                    set_icon(d, "'data:image/png;base64," + test::base64_of(png) + "'");
                    EXPECT_TRUE(shows(d, expected_icon(png)));
                    EXPECT_EQ(read_file_bytes(data_folder() / "app-icon.png").value_or(Bytes{}),
                              png);
                    EXPECT_EQ(test::read_text_file(data_folder() / "app-icon.choice"), "logo");
                    EXPECT_EQ(test::ico_files(data_folder()).size(), 1u);

                    set_icon(d, "null");
                    EXPECT_TRUE(shows(d, default_icon()));
                    EXPECT_FALSE(fs::exists(data_folder() / "app-icon.png"));
                    EXPECT_EQ(test::read_text_file(data_folder() / "app-icon.choice"), "default");
                    EXPECT_TRUE(test::ico_files(data_folder()).empty());
                  }),
              ::testing::ExitedWithCode(0), "");
}

// The picture and a "logo" choice are written before the program starts, as an earlier run would
// have left them.
TEST(IconE2e, ASavedPictureIsRestoredAtTheNextStart) {
  const Bytes png = picture_png();
  ASSERT_TRUE(create_folders(data_folder()));
  ASSERT_TRUE(write_file_whole(data_folder() / "app-icon.png", png));
  ASSERT_TRUE(write_file_whole(data_folder() / "app-icon.choice", std::string_view("logo\n")));

  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [png](Driver& d) {
                                 EXPECT_TRUE(shows(d, expected_icon(png)));
                                 // Restoring still produces exactly one .ico file from the saved
                                 // picture.
                                 EXPECT_EQ(test::ico_files(data_folder()).size(), 1u);
                                 // Restoring saves nothing.
                                 EXPECT_EQ(test::read_text_file(data_folder() / "app-icon.choice"),
                                           "logo\n");
                               }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
