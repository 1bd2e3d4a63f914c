#pragma once

#include <cstdint>
#include <vector>

namespace orvek::shell {

// A picture as 8-bit red, green, blue, alpha, rows top to bottom.
struct Rgba {
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace orvek::shell
