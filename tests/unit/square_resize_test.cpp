/*
 * Tests resize_square_rgba, which turns a square picture of 8-bit RGBA pixels, stored row by row,
 * into one of side n. Each output pixel covers a box of source pixels. Its colour is the
 * alpha-weighted average and its alpha the plain average, both rounded half up, and a fully clear
 * result gets zero colour. plain_box_filter restates that rule directly, and pictures from noise
 * must match it byte for byte.
 */
#include "common/image/square_resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace orvek {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Appends the pixels row by row; the caller must pass side × side of them.
SquareRgba picture_of(std::uint32_t side, const std::vector<Pixel>& pixels) {
  SquareRgba p{{}, side};
  for (const Pixel& px : pixels) p.pixels.insert(p.pixels.end(), px.begin(), px.end());
  return p;
}

Pixel pixel_at(const SquareRgba& p, std::uint32_t x, std::uint32_t y) {
  // Widened to size_t before multiplying, so large pictures do not overflow 32-bit arithmetic.
  const std::size_t i = (std::size_t{y} * p.side + x) * 4;
  return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2], p.pixels[i + 3]};
}

// For example, alphas 100, 50, 0 and 1 sum to 151, giving alpha (151 + 2) / 4 = 38. The colour
// stays 10, 20, 30 because every pixel has it.
TEST(SquareResizeTest, BoxMixesColourByAlphaAndAlphaByCount) {
  const struct {
    std::vector<Pixel> source;  // 2 × 2, shrunk to one pixel
    Pixel expected;
  } cases[] = {
      // A box of two opaque-and-clear pairs: colour from the opaque pixels alone.
      {{{200, 100, 0, 255}, {0, 0, 255, 0}, {200, 100, 0, 255}, {0, 0, 255, 0}},
       {200, 100, 0, 128}},
      {{{0, 0, 0, 0}, {255, 255, 255, 0}, {9, 9, 9, 0}, {1, 2, 3, 0}}, {0, 0, 0, 0}},
      {{{255, 0, 0, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}},
       {128, 0, 128, 255}},
      // Weights 1 and 3: red (255 + 3·0 + 2)/4 = 64, alpha (1 + 3 + 2)/4 = 1.
      {{{255, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}, {64, 0, 0, 1}},
      {{{10, 20, 30, 100}, {10, 20, 30, 50}, {10, 20, 30, 0}, {10, 20, 30, 1}}, {10, 20, 30, 38}},
  };
  for (const auto& c : cases) {
    const SquareRgba out = resize_square_rgba(picture_of(2, c.source), 1);
    EXPECT_EQ(out.side, 1u);
    EXPECT_EQ(pixel_at(out, 0, 0), c.expected);
  }
}

TEST(SquareResizeTest, TwoPixelBoxFromThreeToOne) {
  // 3 → 2: boxes are rows/columns [0,1) and [1,3); the bottom-right box
  // holds four pixels, two of them clear.
  const SquareRgba source = picture_of(3, {{9, 9, 9, 255},
                                           {9, 9, 9, 255},
                                           {9, 9, 9, 255},
                                           {9, 9, 9, 255},
                                           {200, 100, 0, 255},
                                           {0, 0, 255, 0},
                                           {9, 9, 9, 255},
                                           {200, 100, 0, 255},
                                           {0, 0, 255, 0}});
  const SquareRgba out = resize_square_rgba(source, 2);
  // The top-left box is a single pixel, so it comes through unchanged.
  EXPECT_EQ(pixel_at(out, 0, 0), (Pixel{9, 9, 9, 255}));
  EXPECT_EQ(pixel_at(out, 1, 0), (Pixel{9, 9, 9, 255}));
  EXPECT_EQ(pixel_at(out, 1, 1), (Pixel{200, 100, 0, 128}));
}

// Going from 16 to 256, each output box is the one source pixel at (x / 16, y / 16). A partly
// clear pixel keeps its colour exactly: red 200 at alpha 90 gives (18000 + 45) / 90 = 200.
TEST(SquareResizeTest, UpscaleMakesBlocksAndClearPixelsBlack) {
  SquareRgba source{std::vector<std::uint8_t>(16 * 16 * 4), 16};
  for (std::uint32_t i = 0; i < 16 * 16; ++i) {
    source.pixels[i * 4] = static_cast<std::uint8_t>(i);
    source.pixels[i * 4 + 1] = static_cast<std::uint8_t>(255 - i);
    source.pixels[i * 4 + 2] = 77;
    source.pixels[i * 4 + 3] = i % 3 == 0 ? 0 : (i % 3 == 1 ? 255 : 90);
  }
  const SquareRgba out = resize_square_rgba(source, 256);
  ASSERT_EQ(out.side, 256u);
  ASSERT_EQ(out.pixels.size(), 256u * 256 * 4);
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      Pixel want = pixel_at(source, x / 16, y / 16);
      if (want[3] == 0) want = {0, 0, 0, 0};
      ASSERT_EQ(pixel_at(out, x, y), want) << x << "," << y;
    }
  }
}

TEST(SquareResizeTest, SameSideKeepsVisiblePixels) {
  const SquareRgba source =
      picture_of(2, {{1, 2, 3, 4}, {5, 6, 7, 255}, {8, 9, 10, 0}, {0, 0, 0, 1}});
  const SquareRgba out = resize_square_rgba(source, 2);
  // Only the clear pixel changes, to all zeros; the pixel with alpha 4 keeps its colour, since
  // (1·4 + 2) / 4 = 1.
  EXPECT_EQ(out, picture_of(2, {{1, 2, 3, 4}, {5, 6, 7, 255}, {0, 0, 0, 0}, {0, 0, 0, 1}}));
}

TEST(SquareResizeTest, UnevenShrinkCoversEveryPixelOnce) {
  // 1000 → 16: box sides of 62 and 63 pixels. An opaque picture whose red
  // is 1 everywhere stays 1 in every box, and alpha stays 255.
  SquareRgba source{std::vector<std::uint8_t>(1000 * 1000 * 4), 1000};
  for (std::size_t i = 0; i < source.pixels.size(); i += 4) {
    source.pixels[i] = 1;
    source.pixels[i + 3] = 255;
  }
  const SquareRgba out = resize_square_rgba(source, 16);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) EXPECT_EQ(pixel_at(out, x, y), (Pixel{1, 0, 0, 255}));
  }
}

// The box filter as written down: every output pixel summed over its box in
// 64 bits, with no shortcuts.
SquareRgba plain_box_filter(const SquareRgba& picture, std::uint32_t n) {
  const std::uint64_t side = picture.side;
  SquareRgba out{std::vector<std::uint8_t>(std::size_t{n} * n * 4), n};
  // Rows from d·side/n up to (d+1)·side/n, widened to one row when enlarging; for side 16, n 256
  // and d 17 this gives [1, 2).
  auto span = [&](std::uint64_t d) {
    const std::uint64_t begin = d * side / n;
    return std::pair{begin, std::max((d + 1) * side / n, begin + 1)};
  };
  for (std::uint64_t dy = 0; dy < n; ++dy) {
    for (std::uint64_t dx = 0; dx < n; ++dx) {
      const auto [y0, y1] = span(dy);
      const auto [x0, x1] = span(dx);
      std::uint64_t r = 0, g = 0, b = 0, a = 0;
      for (std::uint64_t y = y0; y < y1; ++y) {
        for (std::uint64_t x = x0; x < x1; ++x) {
          const std::uint8_t* p = &picture.pixels[(y * side + x) * 4];
          r += std::uint64_t{p[0]} * p[3];
          g += std::uint64_t{p[1]} * p[3];
          b += std::uint64_t{p[2]} * p[3];
          a += p[3];
        }
      }
      std::uint8_t* o = &out.pixels[(dy * n + dx) * 4];
      // A clear box leaves the colour at the zero the vector started with.
      if (a > 0) {
        o[0] = static_cast<std::uint8_t>((r + a / 2) / a);
        o[1] = static_cast<std::uint8_t>((g + a / 2) / a);
        o[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      }
      // Alpha is divided by the full pixel count, so clear pixels pull it down.
      const std::uint64_t count = (y1 - y0) * (x1 - x0);
      o[3] = static_cast<std::uint8_t>((a + count / 2) / count);
    }
  }
  return out;
}

// Noise with every kind of alpha, or all 255 (the largest sums).
SquareRgba noise(std::uint32_t side, bool brightest) {
  // Seeded by side, so each case is the same on every run.
  std::mt19937 rng(side);
  SquareRgba p{std::vector<std::uint8_t>(std::size_t{side} * side * 4), side};
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(rng());
    // Alpha bytes below 64 become 0 and those above 192 become 255, so clear and opaque pixels are
    // common.
    p.pixels[i] = brightest ? 255 : (i % 4 == 3 && v < 64 ? 0 : (i % 4 == 3 && v > 192 ? 255 : v));
  }
  return p;
}

TEST(SquareResizeTest, MatchesThePlainBoxFilter) {
  const struct {
    std::uint32_t side;
    bool brightest;
    std::vector<std::uint32_t> sizes;
  } cases[] = {
      {16, false, {1, 7, 16, 24, 33, 256}},
      {97, false, {16, 24, 32, 48, 64, 96, 97, 128, 256}},
      {1024, false, {16, 24, 32, 48, 64, 128, 256}},
      // Boxes of 256 × 256 and more: sums past 32 bits.
      {1024, true, {1, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    const SquareRgba source = noise(c.side, c.brightest);
    for (std::uint32_t n : c.sizes) {
      EXPECT_EQ(resize_square_rgba(source, n), plain_box_filter(source, n)) << c.side << " → " << n;
    }
  }
}

TEST(SquareResizeTest, MalformedPictureGivesClearOne) {
  // Three bytes are not side² × 4, so the result is an all-zero picture of the requested side; a
  // side-0 picture with no bytes also gives zeros.
  const SquareRgba out = resize_square_rgba(SquareRgba{{1, 2, 3}, 1}, 4);
  EXPECT_EQ(out, (SquareRgba{std::vector<std::uint8_t>(4 * 4 * 4), 4}));
  EXPECT_EQ(resize_square_rgba(SquareRgba{{}, 0}, 2).pixels, std::vector<std::uint8_t>(16));
}

}  // namespace
}  // namespace orvek
