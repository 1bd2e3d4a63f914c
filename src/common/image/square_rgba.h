// A square picture in 8-bit RGBA and the sides of the entries of our ICO files.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orvek {

// side × side × 4 bytes, rows from top to bottom, each pixel red, green,
// blue, alpha; alpha not premultiplied.
struct SquareRgba {
  std::vector<std::uint8_t> pixels;
  std::uint32_t side = 0;

  bool operator==(const SquareRgba&) const = default;
};

inline constexpr std::array<std::uint32_t, 7> icon_sizes = {16, 24, 32, 48, 64, 128, 256};

}  // namespace orvek
