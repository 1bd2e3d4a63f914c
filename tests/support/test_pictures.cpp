/*
 * Builds a square RGBA picture pixel by pixel, row by row, and encodes it as a PNG.
 */
#include "test_pictures.h"

#include <gtest/gtest.h>

#include "common/image/png_codec.h"

namespace orvek::test {

std::vector<std::uint8_t> square_png(
    std::uint32_t side, const std::function<Rgba8(std::uint32_t x, std::uint32_t y)>& pixel_at) {
  std::vector<std::uint8_t> rgba;
  // Computed in size_t, so a large side does not overflow 32 bits.
  rgba.reserve(std::size_t{side} * side * 4);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const Rgba8 pixel = pixel_at(x, y);
      rgba.insert(rgba.end(), pixel.begin(), pixel.end());
    }
  }
  auto png = encode_png(rgba, side, side, PngEncoding::rgba8);
  // EXPECT_TRUE records the failure and lets the test go on; callers then get no bytes.
  EXPECT_TRUE(png.has_value());
  return png ? *png : std::vector<std::uint8_t>{};
}

}  // namespace orvek::test
