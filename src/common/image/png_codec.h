// PNG reading and writing over libspng, limited to what the icon pipeline
// needs: 8-bit samples in, 8-bit RGB or RGBA out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/result.h"

struct spng_ctx;

namespace orvek {

// Allocation limit of the decoder's own buffers (chunk data and caches).
inline constexpr std::size_t kPngDecoderMemoryLimit = 16 * 1024 * 1024;

// Owns a libspng context.
struct SpngContextFree {
  void operator()(spng_ctx* ctx) const;
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextFree>;

enum class PngColour { grey, grey_alpha, rgb, rgba, palette };

// One decoded frame, 8 bits per sample, rows top to bottom, no padding. The
// frame fills `pixels` from `offset` on; the room in front lets a frame of
// fewer than four samples a pixel widen to RGBA in place.
struct PngFrame {
  std::vector<std::uint8_t> pixels;
  PngColour colour = PngColour::rgba;
  std::size_t offset = 0;
};

// Samples a pixel of the decoder's output (a palette index for palettes).
std::size_t png_samples(PngColour colour);

// Decodes a PNG from memory in two stages, so that the caller can check the
// size before any pixel is decoded. Palettes, grey below 8 bits and
// transparency chunks are expanded into full samples and 16-bit samples
// reduced to 8; the output is the smallest such form (grey, grey and alpha,
// RGB or RGBA). Error texts are the decoder's own.
class PngDecoder {
 public:
  // Reads the header information up to the image data. `png` must outlive
  // the decoder.
  static Result<PngDecoder> open(std::span<const std::uint8_t> png);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // The main image only (further frames of an animated PNG are ignored),
  // de-interlaced. Call at most once.
  Result<PngFrame> decode_first_frame();

 private:
  struct OutputForm {
    int format = 0;
    int flags = 0;
    PngColour colour = PngColour::rgba;
  };

  PngDecoder(SpngContext ctx, std::uint32_t width, std::uint32_t height, OutputForm form)
      : ctx_(std::move(ctx)), width_(width), height_(height), form_(form) {}

  SpngContext ctx_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  OutputForm form_;
};

enum class PngEncoding { rgb8, rgba8 };

// A complete, non-interlaced PNG file with the encoder's default compression
// and filtering. `pixels` holds width × height pixels of 3 (rgb8) or 4
// (rgba8) bytes. The same input always gives the same bytes.
Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> pixels,
                                             std::uint32_t width, std::uint32_t height,
                                             PngEncoding encoding);

}  // namespace orvek
