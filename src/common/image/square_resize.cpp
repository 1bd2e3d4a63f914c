#include "common/image/square_resize.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace orvek {

namespace {

struct Span {
  std::size_t begin;
  std::size_t end;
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

// Whether every sum of a box, plus the rounding half added to it, fits in 32
// bits: a box of `area` pixels sums at most area·255·255 for a colour.
bool sums_fit_32_bits(const std::vector<Span>& spans) {
  std::uint64_t longest = 0;
  for (const Span& s : spans) longest = std::max<std::uint64_t>(longest, s.end - s.begin);
  const std::uint64_t area = longest * longest;
  return area <= std::numeric_limits<std::uint32_t>::max() / (255 * 255 + 255);
}

// Sums each output row's boxes source row by source row, so the source is
// read once, in order; then divides as the box filter says.
template <typename Sum>
void resize_rows(const SquareRgba& picture, const std::vector<Span>& spans, std::uint8_t* dst) {
  const std::size_t side = picture.side;
  const std::uint8_t* src = picture.pixels.data();
  std::vector<Sum> sums(spans.size() * 4);
  for (const Span& rows : spans) {
    std::fill(sums.begin(), sums.end(), Sum{0});
    for (std::size_t y = rows.begin; y < rows.end; ++y) {
      const std::uint8_t* row = src + y * side * 4;
      Sum* sum = sums.data();
      for (const Span& cols : spans) {
        Sum r = 0, g = 0, b = 0, a = 0;
        for (const std::uint8_t* p = row + cols.begin * 4; p != row + cols.end * 4; p += 4) {
          const Sum alpha = p[3];
          r += p[0] * alpha;
          g += p[1] * alpha;
          b += p[2] * alpha;
          a += alpha;
        }
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
        sum[3] += a;
        sum += 4;
      }
    }
    const Sum height = static_cast<Sum>(rows.end - rows.begin);
    const Sum* sum = sums.data();
    for (const Span& cols : spans) {
      const Sum a = sum[3];
      if (a > 0) {
        dst[0] = static_cast<std::uint8_t>((sum[0] + a / 2) / a);
        dst[1] = static_cast<std::uint8_t>((sum[1] + a / 2) / a);
        dst[2] = static_cast<std::uint8_t>((sum[2] + a / 2) / a);
      }
      const Sum count = height * static_cast<Sum>(cols.end - cols.begin);
      dst[3] = static_cast<std::uint8_t>((a + count / 2) / count);
      sum += 4;
      dst += 4;
    }
  }
}

}  // namespace

SquareRgba resize_square_rgba(const SquareRgba& picture, std::uint32_t n) {
  SquareRgba out{std::vector<std::uint8_t>(std::uint64_t{n} * n * 4), n};
  if (!holds_square(picture) || n == 0) return out;

  const std::vector<Span> spans = box_spans(picture.side, n);
  if (sums_fit_32_bits(spans)) {
    resize_rows<std::uint32_t>(picture, spans, out.pixels.data());
  } else {
    resize_rows<std::uint64_t>(picture, spans, out.pixels.data());
  }
  return out;
}

}  // namespace orvek
