#include "common/image/square_resize.h"

#include <algorithm>
#include <vector>

namespace orvek {

namespace {

struct Span {
  std::uint64_t begin;
  std::uint64_t end;
};

// Source rows (or columns) of each output row (or column): [⌊d·S/n⌋,
// max(⌊(d+1)·S/n⌋, begin+1)), so every box holds at least one pixel.
std::vector<Span> box_spans(std::uint64_t source, std::uint64_t n) {
  std::vector<Span> spans(n);
  for (std::uint64_t d = 0; d < n; ++d) {
    const std::uint64_t begin = d * source / n;
    spans[d] = {begin, std::max((d + 1) * source / n, begin + 1)};
  }
  return spans;
}

// Written with divisions so that no product can wrap.
bool holds_square(const SquareRgba& picture) {
  const std::uint64_t side = picture.side;
  const std::uint64_t size = picture.pixels.size();
  return side > 0 && size % 4 == 0 && size / 4 % side == 0 && size / 4 / side == side;
}

}  // namespace

SquareRgba resize_square_rgba(const SquareRgba& picture, std::uint32_t n) {
  const std::uint64_t side = picture.side;
  SquareRgba out{std::vector<std::uint8_t>(std::uint64_t{n} * n * 4), n};
  if (!holds_square(picture)) return out;

  const std::vector<Span> spans = box_spans(side, n);
  const std::uint8_t* src = picture.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  for (const Span& rows : spans) {
    for (const Span& cols : spans) {
      std::uint64_t r = 0, g = 0, b = 0, a = 0;
      for (std::uint64_t y = rows.begin; y < rows.end; ++y) {
        const std::uint8_t* p = src + (y * side + cols.begin) * 4;
        for (std::uint64_t x = cols.begin; x < cols.end; ++x, p += 4) {
          const std::uint64_t alpha = p[3];
          r += p[0] * alpha;
          g += p[1] * alpha;
          b += p[2] * alpha;
          a += alpha;
        }
      }
      if (a > 0) {
        dst[0] = static_cast<std::uint8_t>((r + a / 2) / a);
        dst[1] = static_cast<std::uint8_t>((g + a / 2) / a);
        dst[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      }
      const std::uint64_t count = (rows.end - rows.begin) * (cols.end - cols.begin);
      dst[3] = static_cast<std::uint8_t>((a + count / 2) / count);
      dst += 4;
    }
  }
  return out;
}

}  // namespace orvek
