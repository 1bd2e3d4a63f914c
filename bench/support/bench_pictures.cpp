/*
 * Builds the two benchmark pictures in memory and PNG-encodes them through encode_png, throwing
 * std::runtime_error when encoding fails. logo_png rasterises a rounded square with a chevron
 * inside it, shading each pixel by how many of 16 subsamples fall in each shape. photo_png fills
 * an RGB gradient with random grain from a fixed seed, so runs on one standard library give the
 * same bytes.
 */
#include "bench_pictures.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "common/image/png_codec.h"

namespace orvek::bench {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Unwraps an encode result, turning its error text into an exception so the callers return plain
// bytes.
Bytes must(Result<Bytes> r) {
  if (!r) throw std::runtime_error(r.error());
  return std::move(*r);
}

}  // namespace

Bytes logo_png() {
  constexpr std::uint32_t kSide = kPictureSide;
  Bytes rgba(std::size_t{kSide} * kSide * 4);
  // dx and dy are the distance outside the inner box 264..760, so corners round with radius 200;
  // at (100, 100) both are 164 and 164² + 164² = 53792 exceeds 40000, so the point is outside.
  auto inside_square = [](double x, double y) {
    const double r = 200, lo = 64 + r, hi = 960 - r;
    const double dx = std::max({lo - x, 0.0, x - hi}), dy = std::max({lo - y, 0.0, y - hi});
    return dx * dx + dy * dy <= r * r && x >= 64 && x <= 960 && y >= 64 && y <= 960;
  };
  auto inside_chevron = [](double x, double y) {
    // Half-width shrinks from 250 at y 290 to 0 at y 750; a point is inside when its distance from
    // x 512 lies within 65 of that half-width, giving two arms that meet at the tip.
    const double t = (y - 290) / 460;  // 0 at the top, 1 at the tip
    if (t < 0 || t > 1) return false;
    const double half = 250 * (1 - t), w = 65;
    return std::abs(std::abs(x - 512) - half) <= w;
  };
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      int square = 0, chevron = 0;
      // Samples sit at quarter-pixel centres.
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
          if (inside_square(px, py)) {
            ++square;
            if (inside_chevron(px, py)) ++chevron;
          }
        }
      }
      std::uint8_t* p = &rgba[(std::size_t{y} * kSide + x) * 4];
      // white is the share of in-square samples also in the chevron, blending the base colour
      // toward white; alpha rounds the in-square count out of 16, e.g. 16 gives 255 and 8 gives
      // (2040 + 8) / 16 = 128.
      const double white = square ? double(chevron) / square : 0;
      p[0] = static_cast<std::uint8_t>(std::lround(23 + (255 - 23) * white));
      p[1] = static_cast<std::uint8_t>(std::lround(72 + (255 - 72) * white));
      p[2] = static_cast<std::uint8_t>(std::lround(201 + (255 - 201) * white));
      p[3] = static_cast<std::uint8_t>((square * 255 + 8) / 16);
    }
  }
  return must(encode_png(rgba, kSide, kSide, PngEncoding::rgba8));
}

Bytes photo_png() {
  constexpr std::uint32_t kSide = kPictureSide;
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> grain(0, 2);
  Bytes rgb;
  rgb.reserve(std::size_t{kSide} * kSide * 3);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      // x / 5 reaches at most 204, plus grain of at most 2, so every channel fits a byte; (x + y)
      // / 10 tops out at 204 too.
      rgb.push_back(static_cast<std::uint8_t>(x / 5 + grain(rng)));
      rgb.push_back(static_cast<std::uint8_t>(y / 5 + grain(rng)));
      rgb.push_back(static_cast<std::uint8_t>((x + y) / 10 + grain(rng)));
    }
  }
  return must(encode_png(rgb, kSide, kSide, PngEncoding::rgb8));
}

}  // namespace orvek::bench
