// The two pictures the icon benchmarks convert, made at run time: a 1024 px
// soft-edged logo (~22 kB of PNG) and a 1024 px photo-like picture just under
// the 1 MB input limit.
#pragma once

#include <cstdint>
#include <vector>

namespace orvek::bench {

inline constexpr std::uint32_t kPictureSide = 1024;

// A rounded square with a white chevron, anti-aliased by 4 × 4 supersampling.
std::vector<std::uint8_t> logo_png();
// Smooth gradients with grain: hundreds of thousands of colours.
std::vector<std::uint8_t> photo_png();

}  // namespace orvek::bench
