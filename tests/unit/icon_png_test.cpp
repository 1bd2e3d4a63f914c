/*
 * Tests decode_icon_png, which turns a PNG of at most 1,048,576 bytes into a square RGBA picture
 * 16 to 1024 px on a side, and the three channel expanders. Helpers build inputs by hand: an
 * encoded gradient, a walk over raw chunks, an fcTL payload, and a bit writer that emits a deflate
 * stream of zeros. The tests pin down the order of the checks: byte limit, then signature, then
 * header and size rule, then pixels. The last two tests run PngSuite. Files whose names begin with
 * x must be refused, and the others must match ImageMagick's RGBA output or get the size rule's
 * exact error.
 */
#include "common/image/icon_png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image/png_codec.h"
#include "file_contents.h"
#include "png_chunks.h"
#include "png_suite.h"
#include "shell_command.h"

namespace orvek {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::image_magick;
using test::padded_to;
using test::png_chunk;
using test::png_suite;
using test::put_be32;
using test::read_binary_file;
using test::run_command;

// A soft pattern that compresses well at any size.
Bytes pattern(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  // Four bytes per pixel, with the product computed in size_t.
  out.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The channels are x, y, x XOR y and x + y, each cut to 8 bits, so at x = 300, y = 2 the
      // pixel is 44, 2, 46, 46.
      out.insert(out.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                             static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(x + y)});
    }
  }
  return out;
}

Bytes png_of_size(std::uint32_t width, std::uint32_t height) {
  auto png = encode_png(pattern(width, height), width, height, PngEncoding::rgba8);
  // A failed encode is reported, but the test goes on with an empty buffer, which the decoder
  // refuses as not a PNG.
  EXPECT_TRUE(png.has_value());
  return png ? *png : Bytes{};
}

// The data of the image data chunks of an encoded PNG.
Bytes image_data(const Bytes& png) {
  Bytes data;
  // Starts after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the data and
  // a 4-byte CRC, hence the step of 12 + size. The loop stops once fewer than 12 bytes remain.
  for (std::size_t i = 8; i + 12 <= png.size();) {
    const std::uint32_t size =
        (std::uint32_t{png[i]} << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
    // Only IDAT data is gathered, concatenated in file order; other chunk types are stepped over.
    if (std::equal(png.begin() + i + 4, png.begin() + i + 8, "IDAT")) {
      data.insert(data.end(), png.begin() + i + 8, png.begin() + i + 8 + size);
    }
    i += 12 + size;
  }
  return data;
}

Bytes frame_control(std::uint32_t sequence, std::uint32_t side) {
  Bytes data;
  // The fcTL payload is the sequence number, then width and height both set to side, then x and y
  // offsets of 0, each a big-endian 32-bit value. The six bytes after it bring the payload to 26
  // bytes.
  for (std::uint32_t v : {sequence, side, side, 0u, 0u}) put_be32(data, v);
  data.insert(data.end(), {0, 1, 0, 10, 0, 0});  // 1/10 s, no dispose, no blend
  return data;
}

std::string rgba_text(const SquareRgba& p) {
  // Used only as a failure message when the pixel buffer size differs from ImageMagick's.
  return std::to_string(p.side) + " px, " + std::to_string(p.pixels.size()) + " bytes";
}

TEST(IconPngTest, ByteLimitComesFirst) {
  // Exactly 1,048,576 bytes still decodes and one more is refused. A zero-filled buffer gets the
  // size message too, so the byte count is checked before the signature.
  const Bytes png = png_of_size(64, 64);
  const Bytes largest = padded_to(png, 1'048'576);
  ASSERT_EQ(largest.size(), 1'048'576u);
  auto ok = decode_icon_png(largest);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->side, 64u);

  auto over = decode_icon_png(padded_to(png, 1'048'577));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "picture is over 1 MB");
  // Over the limit even without a PNG signature.
  EXPECT_EQ(decode_icon_png(Bytes(1'048'577, 0)).error(), "picture is over 1 MB");
}

TEST(IconPngTest, RefusesWhatIsNoPng) {
  const Bytes png = png_of_size(16, 16);
  // Empty input, the first seven signature bytes, JPEG and GIF headers, and a signature spelled
  // with lowercase png must all fail the signature test, not a later one.
  const Bytes cases[] = {
      {},
      Bytes(png.begin(), png.begin() + 7),
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01},
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
      {0x89, 'p', 'n', 'g', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0},
  };
  for (const Bytes& bytes : cases) {
    auto r = decode_icon_png(bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "not a PNG");
  }
}

TEST(IconPngTest, SizeRule) {
  const struct {
    std::uint32_t width, height;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {15, 15, "picture must be square, 16 to 1024 px, got 15\u00D715"},
      {16, 16, nullptr},
      {1024, 1024, nullptr},
      {1025, 1025, "picture must be square, 16 to 1024 px, got 1025\u00D71025"},
      {20, 10, "picture must be square, 16 to 1024 px, got 20\u00D710"},
      {10, 20, "picture must be square, 16 to 1024 px, got 10\u00D720"},
  };
  // Both bounds are inclusive, and a side off by one in either direction or a non-square shape is
  // refused with its width × height in the message.
  for (const auto& c : cases) {
    const Bytes png = png_of_size(c.width, c.height);
    auto r = decode_icon_png(png);
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.width;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(r->side, c.width);
      // An accepted picture comes back as the same rgba8 pixels, side × side × 4 bytes.
      EXPECT_EQ(r->pixels, pattern(c.width, c.height));
    }
  }
}

TEST(IconPngTest, SizeRuleComesBeforeThePixels) {
  // Cut inside the image data: the header is whole, the pixels are not.
  for (std::uint32_t side : {20u, 32u}) {
    // A side of 20 makes a 20 × 10 picture that breaks the size rule; 32 makes a valid square.
    Bytes png = png_of_size(side, side == 20 ? 10 : side);
    // Halving keeps the signature and IHDR whole and cuts the image data.
    png.resize(png.size() / 2);
    auto r = decode_icon_png(png);
    ASSERT_FALSE(r.has_value());
    if (side == 20) {
      // The size error still wins over the damaged pixels, so the size rule is judged from the
      // header alone.
      EXPECT_EQ(r.error(), "picture must be square, 16 to 1024 px, got 20\u00D710");
    } else {
      EXPECT_TRUE(r.error().starts_with("bad PNG: ")) << r.error();
      // The message is longer than the 9-character prefix, so a detail follows it.
      EXPECT_GT(r.error().size(), 9u);
    }
  }
}

TEST(IconPngTest, DamagedHeaderIsBadPng) {
  Bytes png = png_of_size(32, 32);
  // Offset 20 is the top byte of the height: 8 signature bytes, then the IHDR length, type and
  // width.
  png[20] ^= 0xFF;  // inside the IHDR fields: its CRC no longer matches
  auto r = decode_icon_png(png);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("bad PNG: ")) << r.error();

  // The signature alone passes the signature test and fails at the header read, so the error is
  // bad PNG, not "not a PNG".
  const Bytes signature_only(png.begin(), png.begin() + 8);
  auto cut = decode_icon_png(signature_only);
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().starts_with("bad PNG: ")) << cut.error();
}

// Deflate's bit order: fields from their least significant bit, Huffman
// codes from their most significant bit.
class DeflateBits {
 public:
  // Writes count bits of value, from bit 0 upward.
  void field(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put((value >> i) & 1);
  }
  // Writes length bits of code from the highest bit down, as deflate stores Huffman codes.
  void code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1);
  }
  Bytes finish() {
    // A partly filled last byte is flushed with its unused high bits left zero.
    if (used_ != 0) out_.push_back(pending_);
    return out_;
  }

 private:
  void put(std::uint32_t bit) {
    // Fills each byte from its lowest bit; pending_ holds the byte in progress and used_ how many
    // of its bits are set.
    pending_ |= static_cast<std::uint8_t>(bit << used_);
    if (++used_ == 8) {
      out_.push_back(pending_);
      pending_ = 0;
      used_ = 0;
    }
  }
  Bytes out_;
  std::uint8_t pending_ = 0;
  int used_ = 0;
};

// A zlib stream of 1 + 258 × `copies` zero bytes, 13 bits for every 258:
// one block of fixed codes, a literal zero, then copies of the longest
// length at distance 1.
Bytes deflated_zeros(std::size_t copies) {
  DeflateBits bits;
  // BFINAL is 1, and BTYPE 01 is written as a 2-bit field to select the fixed Huffman codes.
  bits.field(1, 1);    // the final block
  bits.field(1, 2);    // fixed codes
  // In the fixed code, literals 0 to 143 take the 8-bit codes from 0x30 up.
  bits.code(0x30, 8);  // literal 0
  for (std::size_t i = 0; i < copies; ++i) {
    // Symbols 280 to 287 take the 8-bit codes from 0xC0 up, so 285 is 0xC5; length 258 has no
    // extra bits.
    bits.code(0xC5, 8);  // length 258 (symbol 285)
    // Distance code 0 is 5 bits with no extra bits and means distance 1, which repeats the zero
    // just written.
    bits.code(0, 5);     // distance 1
  }
  // The end-of-block symbol 256 is seven zero bits in the fixed code.
  bits.code(0, 7);  // end of block
  // The zlib header selects deflate with a 32 KiB window and no preset dictionary. 0x7801 = 30,721
  // = 31 × 991 passes the header's multiple-of-31 check.
  Bytes stream = {0x78, 0x01};
  const Bytes body = bits.finish();
  stream.insert(stream.end(), body.begin(), body.end());
  const std::size_t size = 1 + 258 * copies;
  // For zero bytes, Adler-32's sum A stays 1 and B gains 1 per byte, so B = size mod 65521. For
  // example, 4064 copies give a size of 1,048,513 and B = 177.
  put_be32(stream, static_cast<std::uint32_t>(size % 65521) << 16 | 1);  // Adler-32 of zeros
  return stream;
}

// A compressed text chunk is inflated while the header is read; the decoder's
// 16 MiB limit stops one that would inflate past it (a decompression bomb).
TEST(IconPngTest, CompressedTextPastTheDecoderLimitIsRefused) {
  struct Case {
    std::size_t inflated;
    const char* error;  // none: accepted
  };
  // 1 << 20 gives 4064 copies, about 1 MiB inflated. 17 << 20 gives 69,092 copies, 17,825,737
  // bytes, past 16 MiB, from only about 112 KB of compressed bits.
  const Case cases[] = {
      {1 << 20, nullptr},
      {17 << 20, "bad PNG: reached chunk/cache limits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inflated);
    // The zTXt data is the keyword, its zero terminator and compression method 0, followed by the
    // zlib stream.
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, method 0
    const Bytes stream = deflated_zeros(c.inflated / 258);
    text.insert(text.end(), stream.begin(), stream.end());
    const Bytes ztxt = png_chunk("zTXt", text);
    Bytes png = png_of_size(16, 16);
    // Offset 33 ends the 8-byte signature and the 25-byte IHDR chunk.
    png.insert(png.begin() + 33, ztxt.begin(), ztxt.end());  // right after IHDR
    // The file stays within the byte limit, so a refusal can only come from inflating the text.
    ASSERT_LT(png.size(), kIconPngMaxBytes);

    auto decoded = decode_icon_png(png);
    if (c.error) {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), c.error);
    } else {
      EXPECT_TRUE(decoded.has_value()) << decoded.error();
    }
  }
}

TEST(IconPngTest, AnimatedPngGivesItsFirstFrame) {
  const std::uint32_t side = 16;
  auto solid = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bytes rgba;
    for (std::uint32_t i = 0; i < side * side; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    return rgba;
  };
  const Bytes red = solid(255, 0, 0);
  const Bytes first = *encode_png(red, side, side, PngEncoding::rgba8);
  const Bytes second = *encode_png(solid(0, 0, 255), side, side, PngEncoding::rgba8);

  // The first 33 bytes of the red PNG supply the signature and a 16 × 16 IHDR shared by both
  // frames.
  Bytes apng(first.begin(), first.begin() + 33);  // signature and IHDR
  Bytes animation;
  for (std::uint32_t v : {2u, 0u}) put_be32(animation, v);  // two frames, endless
  Bytes later;
  // fdAT data starts with its sequence number, 2, after fcTL 0 and fcTL 1, followed by the blue
  // frame's compressed data.
  put_be32(later, 2);
  const Bytes later_data = image_data(second);
  later.insert(later.end(), later_data.begin(), later_data.end());
  // The IDAT after the first fcTL is both the default image and frame one, so the expected result
  // is red, not the blue fdAT frame.
  for (const Bytes& c :
       {png_chunk("acTL", animation), png_chunk("fcTL", frame_control(0, side)),
        png_chunk("IDAT", image_data(first)), png_chunk("fcTL", frame_control(1, side)),
        png_chunk("fdAT", later), png_chunk("IEND", {})}) {
    apng.insert(apng.end(), c.begin(), c.end());
  }

  auto r = decode_icon_png(apng);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->pixels, red);
}

TEST(IconPngTest, Expanders) {
  // Only whole pixels are expanded: 8 RGB bytes give two pixels and the last 2 bytes are dropped.
  // Input shorter than one pixel gives an empty result. Gray is copied into R, G and B, with alpha
  // 255 where the input has none.
  EXPECT_EQ(expand_rgb_to_rgba(Bytes{1, 2, 3, 4, 5, 6, 7, 8}), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_EQ(expand_gray_alpha_to_rgba(Bytes{9, 100, 7}), (Bytes{9, 9, 9, 100}));
  EXPECT_EQ(expand_gray_to_rgba(Bytes{0, 200}), (Bytes{0, 0, 0, 255, 200, 200, 200, 255}));
  EXPECT_TRUE(expand_rgb_to_rgba(Bytes{1, 2}).empty());
  EXPECT_TRUE(expand_gray_alpha_to_rgba(Bytes{1}).empty());
  EXPECT_TRUE(expand_gray_to_rgba(Bytes{}).empty());
}

// --- PngSuite, read back against ImageMagick ------------------------------

std::uint32_t be32_at(const Bytes& b, std::size_t i) {
  // Reads a big-endian 32-bit value at offset i; the caller checks the size first.
  return (std::uint32_t{b[i]} << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3];
}

TEST(IconPngTest, PngSuiteCorruptFilesAreRefused) {
  int seen = 0;
  for (const auto& path : png_suite()) {
    // Only files whose names begin with x are taken here.
    if (path.filename().string()[0] != 'x') continue;
    ++seen;
    auto r = decode_icon_png(read_binary_file(path));
    ASSERT_FALSE(r.has_value()) << path.filename();
    // Either refusal is accepted: the signature test or a later decoding step.
    EXPECT_TRUE(r.error() == "not a PNG" || r.error().starts_with("bad PNG: "))
        << path.filename() << ": " << r.error();
  }
  // Keeps an empty or missing suite from passing with no file checked.
  EXPECT_GT(seen, 0);
}

// Every valid file decodes to 8-bit RGBA as ImageMagick reads it, or is
// refused by the size rule. ImageMagick scales 16-bit samples with rounding
// where the decoder keeps the high byte, so those may differ by one.
TEST(IconPngTest, PngSuiteValidFilesMatchImageMagick) {
  int decoded = 0;
  for (const auto& path : png_suite()) {
    const std::string name = path.filename().string();
    if (name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const Bytes bytes = read_binary_file(path);
    auto r = decode_icon_png(bytes);

    // Width and height as the header states them.
    ASSERT_GT(bytes.size(), 24u);
    // The IHDR width and height at offsets 16 and 20 are read straight from the file, so the
    // expected size error is known even when decoding fails.
    const std::uint32_t width = be32_at(bytes, 16);
    const std::uint32_t height = be32_at(bytes, 20);
    if (width != height || width < 16 || width > 1024) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "picture must be square, 16 to 1024 px, got " + std::to_string(width) +
                               "\u00D7" + std::to_string(height));
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error();
    ++decoded;
    EXPECT_EQ(r->side, width);

    // [0] selects the first frame, and rgba:- writes raw 8-bit RGBA to standard output in the
    // decoder's pixel layout.
    const test::CommandResult want = run_command(image_magick() + " '" + path.string() +
                                                 "[0]' -set colorspace sRGB -depth 8 rgba:-");
    ASSERT_EQ(want.status, 0);
    ASSERT_EQ(want.out.size(), r->pixels.size()) << rgba_text(*r);
    // Byte 24 is the IHDR bit depth.
    const bool sixteen_bit = bytes[24] == 16;
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < r->pixels.size(); ++i) {
      const int diff = std::abs(int{r->pixels[i]} - int{static_cast<std::uint8_t>(want.out[i])});
      // 16-bit files may differ by one per sample; all others must match exactly.
      if (diff > (sixteen_bit ? 1 : 0)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
  }
  // Most of the suite must actually be compared, not just refused by the size rule.
  EXPECT_GT(decoded, 100);
}

}  // namespace
}  // namespace orvek
