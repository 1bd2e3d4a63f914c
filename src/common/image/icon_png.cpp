#include "common/image/icon_png.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/image/png_codec.h"

namespace orvek {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47,
                                                       0x0D, 0x0A, 0x1A, 0x0A};

bool has_png_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

bool meets_size_rule(std::uint32_t width, std::uint32_t height) {
  return width == height && width >= kIconPngMinSide && width <= kIconPngMaxSide;
}

std::string size_rule_text(std::uint32_t width, std::uint32_t height) {
  return "picture must be square, " + std::to_string(kIconPngMinSide) + " to " +
         std::to_string(kIconPngMaxSide) + " px, got " + std::to_string(width) + "\u00D7" +
         std::to_string(height);
}

// Widens the frame to RGBA within its own buffer, front to back: pixel i's
// four bytes end before the first unread sample of pixel i + 1.
template <std::size_t kSamples, typename Widen>
std::vector<std::uint8_t> widen_in_place(PngFrame frame, Widen widen) {
  std::vector<std::uint8_t>& buffer = frame.pixels;
  const std::size_t count = (buffer.size() - frame.offset) / kSamples;
  const std::uint8_t* in = buffer.data() + frame.offset;
  std::uint8_t* out = buffer.data();
  for (std::size_t i = 0; i < count; ++i, in += kSamples, out += 4) {
    std::array<std::uint8_t, kSamples> samples;
    std::copy_n(in, kSamples, samples.begin());
    widen(samples, out);
  }
  buffer.resize(count * 4);
  return std::move(buffer);
}

// The same pixels as expand_gray_to_rgba, expand_gray_alpha_to_rgba and
// expand_rgb_to_rgba give.
Result<std::vector<std::uint8_t>> to_rgba(PngFrame frame) {
  using G = std::array<std::uint8_t, 1>;
  using GA = std::array<std::uint8_t, 2>;
  using RGB = std::array<std::uint8_t, 3>;
  switch (frame.colour) {
    case PngColour::grey:
      return widen_in_place<1>(std::move(frame), [](const G& s, std::uint8_t* o) {
        o[0] = o[1] = o[2] = s[0];
        o[3] = 255;
      });
    case PngColour::grey_alpha:
      return widen_in_place<2>(std::move(frame), [](const GA& s, std::uint8_t* o) {
        o[0] = o[1] = o[2] = s[0];
        o[3] = s[1];
      });
    case PngColour::rgb:
      return widen_in_place<3>(std::move(frame), [](const RGB& s, std::uint8_t* o) {
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
        o[3] = 255;
      });
    case PngColour::rgba:
      frame.pixels.erase(frame.pixels.begin(),
                         frame.pixels.begin() + static_cast<std::ptrdiff_t>(frame.offset));
      return std::move(frame.pixels);
    case PngColour::palette:
      break;
  }
  return fail("bad PNG: palette not expanded");
}

}  // namespace

Result<SquareRgba> decode_icon_png(std::span<const std::uint8_t> png) {
  if (png.size() > kIconPngMaxBytes) return fail("picture is over 1 MB");
  if (!has_png_signature(png)) return fail("not a PNG");

  auto decoder = PngDecoder::open(png);
  if (!decoder) return fail("bad PNG: " + decoder.error());
  const std::uint32_t width = decoder->width();
  const std::uint32_t height = decoder->height();
  if (!meets_size_rule(width, height)) return fail(size_rule_text(width, height));

  auto frame = decoder->decode_first_frame();
  if (!frame) return fail("bad PNG: " + frame.error());
  auto rgba = to_rgba(std::move(*frame));
  if (!rgba) return fail(rgba.error());
  if (rgba->size() != std::size_t{width} * width * 4) return fail("bad PNG: short picture");
  return SquareRgba{std::move(*rgba), width};
}

// The expanders write into a buffer of the final size: a 1024 px picture
// is a million pixels.
std::vector<std::uint8_t> expand_rgb_to_rgba(std::span<const std::uint8_t> pixels) {
  const std::size_t count = pixels.size() / 3;
  std::vector<std::uint8_t> out(count * 4);
  const std::uint8_t* in = pixels.data();
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i < count; ++i, in += 3, o += 4) {
    o[0] = in[0];
    o[1] = in[1];
    o[2] = in[2];
    o[3] = 255;
  }
  return out;
}

std::vector<std::uint8_t> expand_gray_alpha_to_rgba(std::span<const std::uint8_t> pixels) {
  const std::size_t count = pixels.size() / 2;
  std::vector<std::uint8_t> out(count * 4);
  const std::uint8_t* in = pixels.data();
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i < count; ++i, in += 2, o += 4) {
    o[0] = o[1] = o[2] = in[0];
    o[3] = in[1];
  }
  return out;
}

std::vector<std::uint8_t> expand_gray_to_rgba(std::span<const std::uint8_t> pixels) {
  std::vector<std::uint8_t> out(pixels.size() * 4);
  std::uint8_t* o = out.data();
  for (std::uint8_t g : pixels) {
    o[0] = o[1] = o[2] = g;
    o[3] = 255;
    o += 4;
  }
  return out;
}

}  // namespace orvek
