/*
 * Turns icon PNG bytes into square RGBA, checking the byte count, the signature and the header's
 * size rule before any pixel is decoded. PngDecoder reads the header first, and the first frame is
 * decoded only after the square rule passes. to_rgba then widens grey, grey-alpha or RGB frames to
 * RGBA inside the decoder's own buffer, using the room the decoder left in front of the samples.
 * The three public expanders share the same per-pixel widening but copy into a fresh buffer
 * instead.
 */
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

// For example, 20×20 and 2048×2048 both fail here, as does any non-square picture.
bool meets_size_rule(std::uint32_t width, std::uint32_t height) {
  return width == height && width >= kIconPngMinSide && width <= kIconPngMaxSide;
}

// For 20×30 the text reads "picture must be square, 16 to 1024 px, got 20×30".
std::string size_rule_text(std::uint32_t width, std::uint32_t height) {
  return "picture must be square, " + std::to_string(kIconPngMinSide) + " to " +
         std::to_string(kIconPngMaxSide) + " px, got " + std::to_string(width) + "\u00D7" +
         std::to_string(height);
}

// One pixel's samples to RGBA, for each colour type the expanders take.
template <std::size_t kSamples>
using Samples = std::array<std::uint8_t, kSamples>;

void widen_grey(const Samples<1>& s, std::uint8_t* o) {
  o[0] = o[1] = o[2] = s[0];
  o[3] = 255;
}

void widen_grey_alpha(const Samples<2>& s, std::uint8_t* o) {
  o[0] = o[1] = o[2] = s[0];
  o[3] = s[1];
}

void widen_rgb(const Samples<3>& s, std::uint8_t* o) {
  o[0] = s[0];
  o[1] = s[1];
  o[2] = s[2];
  o[3] = 255;
}

template <std::size_t kSamples>
using WidenPixel = void (*)(const Samples<kSamples>&, std::uint8_t*);

// Widens `count` pixels of `kSamples` samples from `in` to RGBA at `out`,
// front to back, so `out` may be `in`'s own buffer as long as pixel i's four
// bytes end before the first unread sample of pixel i + 1.
template <std::size_t kSamples, WidenPixel<kSamples> kPixel>
void widen(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  // Each pixel's samples are copied out before its four bytes are written, so an overlapping
  // output never clobbers the input it is about to read.
  for (std::size_t i = 0; i < count; ++i, in += kSamples, out += 4) {
    Samples<kSamples> samples;
    std::copy_n(in, kSamples, samples.begin());
    kPixel(samples, out);
  }
}

// Widens the frame to RGBA within its own buffer.
template <std::size_t kSamples, WidenPixel<kSamples> kPixel>
std::vector<std::uint8_t> widen_in_place(PngFrame frame) {
  std::vector<std::uint8_t>& buffer = frame.pixels;
  // With the decoder's room of count × (4 − kSamples) bytes in front, pixel i's output ends at
  // 4(i+1), which never passes the start of pixel i+1 at offset + (i+1) × kSamples; 16×16 grey is
  // 768 bytes of room plus 256 samples, giving 1024 bytes.
  const std::size_t count = (buffer.size() - frame.offset) / kSamples;
  widen<kSamples, kPixel>(buffer.data() + frame.offset, count, buffer.data());
  buffer.resize(count * 4);
  // The buffer is a reference into the by-value frame, so the move is what avoids a copy.
  return std::move(buffer);
}

// Widens whole pixels of `pixels` into a new buffer of the final size.
template <std::size_t kSamples, WidenPixel<kSamples> kPixel>
std::vector<std::uint8_t> widen_copy(std::span<const std::uint8_t> pixels) {
  const std::size_t count = pixels.size() / kSamples;
  std::vector<std::uint8_t> out(count * 4);
  widen<kSamples, kPixel>(pixels.data(), count, out.data());
  return out;
}

Result<std::vector<std::uint8_t>> to_rgba(PngFrame frame) {
  switch (frame.colour) {
    case PngColour::grey:
      return widen_in_place<1, widen_grey>(std::move(frame));
    case PngColour::grey_alpha:
      return widen_in_place<2, widen_grey_alpha>(std::move(frame));
    case PngColour::rgb:
      return widen_in_place<3, widen_rgb>(std::move(frame));
    case PngColour::rgba:
      // RGBA needs no room, so only the bytes in front of the frame, if any, are dropped.
      frame.pixels.erase(frame.pixels.begin(),
                         frame.pixels.begin() + static_cast<std::ptrdiff_t>(frame.offset));
      return std::move(frame.pixels);
    case PngColour::palette:
      break;
  }
  // PngDecoder::open never picks palette as its output colour; this arm covers frames built some
  // other way.
  return fail("bad PNG: palette not expanded");
}

}  // namespace

Result<SquareRgba> decode_icon_png(std::span<const std::uint8_t> png) {
  // Tested first, before any parsing, so an oversized input costs nothing.
  if (png.size() > kIconPngMaxBytes) return fail("picture is over 1 MB");
  if (!has_png_signature(png)) return fail("not a PNG");

  auto decoder = PngDecoder::open(png);
  if (!decoder) return fail("bad PNG: " + decoder.error());
  const std::uint32_t width = decoder->width();
  const std::uint32_t height = decoder->height();
  // The limit is checked from the header alone, so at most 1024 × 1024 pixels are ever decoded.
  if (!meets_size_rule(width, height)) return fail(size_rule_text(width, height));

  auto frame = decoder->decode_first_frame();
  if (!frame) return fail("bad PNG: " + frame.error());
  auto rgba = to_rgba(std::move(*frame));
  if (!rgba) return fail(rgba.error());
  // A 16-pixel side must give 16 × 16 × 4 = 1024 bytes; anything else is rejected.
  if (rgba->size() != std::size_t{width} * width * 4) return fail("bad PNG: short picture");
  return SquareRgba{std::move(*rgba), width};
}

// Seven input bytes give two pixels and eight output bytes; the seventh is ignored.
std::vector<std::uint8_t> expand_rgb_to_rgba(std::span<const std::uint8_t> pixels) {
  return widen_copy<3, widen_rgb>(pixels);
}

std::vector<std::uint8_t> expand_gray_alpha_to_rgba(std::span<const std::uint8_t> pixels) {
  return widen_copy<2, widen_grey_alpha>(pixels);
}

std::vector<std::uint8_t> expand_gray_to_rgba(std::span<const std::uint8_t> pixels) {
  return widen_copy<1, widen_grey>(pixels);
}

}  // namespace orvek
