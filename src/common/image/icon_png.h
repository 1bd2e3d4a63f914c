// Turns the bytes of a PNG file sent as an application icon into a square
// 8-bit RGBA picture, testing every limit before the work it protects.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/square_rgba.h"
#include "common/result.h"

namespace orvek {

inline constexpr std::size_t kIconPngMaxBytes = 1'048'576;
inline constexpr std::uint32_t kIconPngMinSide = 16;
inline constexpr std::uint32_t kIconPngMaxSide = 1024;

// Fails with "picture is over 1 MB", "not a PNG", "bad PNG: " + the decoder's
// text, "picture must be square, 16 to 1024 px, got {w}×{h}",
// "bad PNG: palette not expanded" or "bad PNG: short picture".
Result<SquareRgba> decode_icon_png(std::span<const std::uint8_t> png);

// Widen decoded samples to RGBA. Each reads whole units from the start and
// ignores trailing bytes that do not fill one.
std::vector<std::uint8_t> expand_rgb_to_rgba(std::span<const std::uint8_t> pixels);
std::vector<std::uint8_t> expand_gray_alpha_to_rgba(std::span<const std::uint8_t> pixels);
std::vector<std::uint8_t> expand_gray_to_rgba(std::span<const std::uint8_t> pixels);

}  // namespace orvek
