// Pictures made for a test, as PNG files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvek::test {

using Rgba8 = std::array<std::uint8_t, 4>;

// A square picture `side` pixels wide whose pixel at (x, y) is
// `pixel_at(x, y)`, as an RGBA PNG; fails the calling test (and gives no
// bytes) when it cannot be encoded.
std::vector<std::uint8_t> square_png(
    std::uint32_t side, const std::function<Rgba8(std::uint32_t x, std::uint32_t y)>& pixel_at);

}  // namespace orvek::test
