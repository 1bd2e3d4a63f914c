/*
 * Wraps libspng for the icon pipeline. PngDecoder::open creates a context with capped chunk
 * memory, reads the header and any tRNS chunk, and chooses the 8-bit output form.
 * decode_first_frame must come after open and run once: it sizes one buffer for the decoded
 * samples plus the room that RGBA widening needs, decodes into the back of it, and then reads the
 * remaining chunks. encode_png is independent: it builds an encoder context that writes to memory
 * and copies the finished file out.
 */
#include "common/image/png_codec.h"

#include <spng.h>

#include <cstdlib>
#include <string>

namespace orvek {

namespace {

// Every failure text here is libspng's own message for the code.
Unexpected<std::string> spng_failure(int code) { return fail(spng_strerror(code)); }

struct FreeBuffer {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

void SpngContextFree::operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }

Result<PngDecoder> PngDecoder::open(std::span<const std::uint8_t> png) {
  SpngContext ctx(spng_ctx_new(0));
  if (!ctx) return spng_failure(SPNG_EMEM);
  if (int err = spng_set_chunk_limits(ctx.get(), kPngDecoderMemoryLimit, kPngDecoderMemoryLimit))
    return spng_failure(err);
  if (int err = spng_set_png_buffer(ctx.get(), png.data(), png.size())) return spng_failure(err);

  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr)) return spng_failure(err);
  // Reads on up to the image data; a missing tRNS chunk is no failure.
  spng_trns trns{};
  const int trns_err = spng_get_trns(ctx.get(), &trns);
  if (trns_err != SPNG_OK && trns_err != SPNG_ECHUNKAVAIL) return spng_failure(trns_err);
  const bool has_trns = trns_err == SPNG_OK;

  // The smallest 8-bit form that keeps every sample.
  const bool wide = ihdr.bit_depth == 16;
  OutputForm form;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      // 16-bit grey is reduced through RGB8 or RGBA8, so it has three or four samples a pixel
      // rather than one or two.
      if (wide) {
        form = has_trns ? OutputForm{SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, PngColour::rgba}
                        : OutputForm{SPNG_FMT_RGB8, 0, PngColour::rgb};
      } else {
        form = has_trns ? OutputForm{SPNG_FMT_GA8, SPNG_DECODE_TRNS, PngColour::grey_alpha}
                        : OutputForm{SPNG_FMT_G8, 0, PngColour::grey};
      }
      break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      // SPNG_FMT_PNG keeps the file's own layout, which for 8-bit grey-alpha is already two 8-bit
      // samples.
      form = wide ? OutputForm{SPNG_FMT_RGBA8, 0, PngColour::rgba}
                  : OutputForm{SPNG_FMT_PNG, 0, PngColour::grey_alpha};
      break;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      form = {SPNG_FMT_RGBA8, 0, PngColour::rgba};
      break;
    // Palette images are expanded here to RGB8 or RGBA8, which is why palette is never the chosen
    // colour.
    default:  // truecolour and palette
      form = has_trns ? OutputForm{SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, PngColour::rgba}
                      : OutputForm{SPNG_FMT_RGB8, 0, PngColour::rgb};
      break;
  }
  return PngDecoder(std::move(ctx), ihdr.width, ihdr.height, form);
}

std::size_t png_samples(PngColour colour) {
  switch (colour) {
    case PngColour::grey:
    case PngColour::palette:
      return 1;
    case PngColour::grey_alpha:
      return 2;
    case PngColour::rgb:
      return 3;
    case PngColour::rgba:
      break;
  }
  return 4;
}

Result<PngFrame> PngDecoder::decode_first_frame() {
  std::size_t size = 0;
  if (int err = spng_decoded_image_size(ctx_.get(), form_.format, &size)) return spng_failure(err);
  // One buffer for the frame and its RGBA form: a fresh megabyte costs more
  // to map than to fill.
  const std::size_t room = size / png_samples(form_.colour) * 4 - size;
  PngFrame frame{std::vector<std::uint8_t>(room + size), form_.colour, room};
  if (int err = spng_decode_image(ctx_.get(), frame.pixels.data() + room, size, form_.format,
                                  form_.flags))
    return spng_failure(err);
  // Reads on to the end of the file: the checksum of the last image data
  // chunk is only checked there.
  if (int err = spng_decode_chunks(ctx_.get())) return spng_failure(err);
  return frame;
}

Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> pixels,
                                             std::uint32_t width, std::uint32_t height,
                                             PngEncoding encoding) {
  SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return spng_failure(SPNG_EMEM);
  if (int err = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1)) return spng_failure(err);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type =
      encoding == PngEncoding::rgba8 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr)) return spng_failure(err);
  // Pixels are taken in the header's layout, and finalizing writes the closing chunk.
  if (int err = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE))
    return spng_failure(err);

  std::size_t size = 0;
  int err = 0;
  // The encoder's buffer is released with std::free once its bytes have been copied into the
  // vector.
  std::unique_ptr<void, FreeBuffer> png(spng_get_png_buffer(ctx.get(), &size, &err));
  // A null buffer with no error code is reported as an out-of-memory failure.
  if (!png) return spng_failure(err ? err : SPNG_EMEM);
  const auto* bytes = static_cast<const std::uint8_t*>(png.get());
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

}  // namespace orvek
