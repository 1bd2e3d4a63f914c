// Built three times: with the application icon group, with a 24-bit copy of
// it whose transparency lives in the AND mask, and without any icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/shell/system.h"

namespace orvek {
namespace {

#if !defined(ORVEK_TEST_WITHOUT_APP_ICON)
// icon-32.png as red, green, blue, alpha, top row first.
const std::vector<std::uint8_t> icon_32 = {
#include "icon_32_rgba.inc"
};
#endif

#if defined(ORVEK_TEST_WITHOUT_APP_ICON)

TEST(DefaultWindowIconTest, NoIconGroupGivesNoPicture) {
  EXPECT_FALSE(shell::load_default_window_icon().has_value());
}

#elif defined(ORVEK_TEST_MASK_ICON)

TEST(DefaultWindowIconTest, TakesTransparencyFromTheMaskWhenTheColoursHaveNoAlpha) {
  const auto icon = shell::load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->pixels.size(), icon_32.size());
  int opaque = 0;
  int clear = 0;
  for (std::size_t i = 0; i < icon_32.size(); i += 4) {
    // icotool masks out every pixel whose alpha is 127 or less.
    if (icon_32[i + 3] > 127) {
      ++opaque;
      EXPECT_EQ(icon->pixels[i + 3], 255) << "pixel " << i / 4;
      for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(icon->pixels[i + c], icon_32[i + c]);
    } else {
      ++clear;
      EXPECT_EQ(icon->pixels[i + 3], 0) << "pixel " << i / 4;
    }
  }
  // The picture has both kinds, or the test shows nothing.
  EXPECT_GT(opaque, 0);
  EXPECT_GT(clear, 0);
}

#else

TEST(DefaultWindowIconTest, LoadsTheIconGroupAtTheSystemIconSize) {
  ASSERT_EQ(GetSystemMetrics(SM_CXICON), 32);
  ASSERT_EQ(GetSystemMetrics(SM_CYICON), 32);
  const auto icon = shell::load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->pixels.size(), 4096u);
  // The group's own 32 x 32 image, unscaled, with its alpha.
  EXPECT_EQ(icon->pixels, icon_32);
}

TEST(DefaultWindowIconTest, LeavesNoHandleBehind) {
  const auto gdi_objects = [] { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); };
  const auto user_objects = [] { return GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); };
  ASSERT_TRUE(shell::load_default_window_icon().has_value());  // caches settle
  const DWORD gdi_before = gdi_objects();
  const DWORD user_before = user_objects();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(shell::load_default_window_icon().has_value());
  EXPECT_EQ(gdi_objects(), gdi_before);
  EXPECT_EQ(user_objects(), user_before);
}

#endif

}  // namespace
}  // namespace orvek
