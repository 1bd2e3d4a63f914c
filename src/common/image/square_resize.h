#pragma once

#include <cstdint>

#include "common/image/square_rgba.h"

namespace orvek {

// Box filter to side n, one formula for shrinking and enlarging: each output
// pixel averages its source box, colour weighted by alpha, alpha by count.
// Fully transparent boxes come out black. A picture whose byte count does not
// match its side gives a fully transparent one.
SquareRgba resize_square_rgba(const SquareRgba& picture, std::uint32_t n);

}  // namespace orvek
