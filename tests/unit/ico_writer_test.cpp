/*
 * Tests the ICO encoder: encode_icon_entry picks a BMP or PNG entry kind from the pixels of each
 * resized picture, and build_ico_file lays out a header, one sixteen-byte directory record per
 * icon size and the entries back to back. Synthetic pictures from make_picture drive a table of
 * expected kinds per size, and byte-level tests pin down a 4-bit and a 24-bit BMP, the PNG header
 * fields, the directory records and the content-hash file name. The last test writes each file to
 * a temporary folder and reads it back with icotool and ImageMagick, comparing pixels with
 * resize_square_rgba output.
 */
#include "app/branding/ico_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/image/square_resize.h"
#include "shell_command.h"
#include "temp_dir.h"

namespace orvek {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint8_t, 4>;
using test::image_magick;
using test::run_command;

// --- pictures ---------------------------------------------------------------

template <class PixelAt>
SquareRgba make_picture(std::uint32_t side, PixelAt pixel_at) {
  // The side is the second member and pixels start empty; std::size_t{side} widens before
  // multiplying, so side * side * 4 is not computed in 32 bits.
  SquareRgba p{{}, side};
  p.pixels.reserve(std::size_t{side} * side * 4);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      // pixel_at is called once per pixel in row-major order, x fastest, so a stateful callable
      // such as the generator in photo_picture always yields the same picture.
      const Pixel px = pixel_at(x, y);
      p.pixels.insert(p.pixels.end(), px.begin(), px.end());
    }
  }
  return p;
}

// Opaque noise: hundreds of colours at every size.
SquareRgba photo_picture() {
  // A fixed seed gives the same noise every run, which keeps the expected kinds and the file-name
  // comparisons stable.
  std::mt19937 rng(7);
  return make_picture(256, [&](std::uint32_t, std::uint32_t) {
    return Pixel{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                 static_cast<std::uint8_t>(rng()), 255};
  });
}

// A disc with an anti-aliased rim: partial alpha survives every resize.
SquareRgba soft_edged_picture() {
  return make_picture(256, [](std::uint32_t x, std::uint32_t y) {
    // Distance from the pixel centre to the picture centre; alpha is 255 within radius 80, 0
    // beyond 120 and linear between, e.g. d = 100 gives coverage 0.5 and alpha lround(127.5) =
    // 128.
    const double d = std::hypot(x + 0.5 - 128, y + 0.5 - 128);
    const double coverage = std::clamp((120 - d) / 40, 0.0, 1.0);
    return Pixel{30, 90, 220, static_cast<std::uint8_t>(std::lround(coverage * 255))};
  });
}

// Two opaque colours at 16 px; enlarging keeps exactly these two.
SquareRgba two_colour_picture() {
  return make_picture(16, [](std::uint32_t x, std::uint32_t y) {
    // Pixels above the anti-diagonal are white, the rest red.
    return x + y < 16 ? Pixel{255, 255, 255, 255} : Pixel{200, 30, 40, 255};
  });
}

// 200 colours and a few clear pixels at 16 px.
SquareRgba many_colour_picture() {
  return make_picture(16, [](std::uint32_t x, std::uint32_t y) {
    // Index i runs 0 to 255; the last 56 pixels are clear, and each of the first 200 gets its own
    // colour because red is i.
    const std::uint32_t i = y * 16 + x;
    if (i >= 200) return Pixel{0, 0, 0, 0};
    return Pixel{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 99, 255};
  });
}

// Nine colours and clear pixels at 16 px.
SquareRgba few_colour_picture() {
  return make_picture(16, [](std::uint32_t x, std::uint32_t y) {
    // Every fifth diagonal is clear; x / 6 and y / 6 each take 0, 1 or 2, giving 3 × 3 = 9 opaque
    // colours.
    if ((x + y) % 5 == 0) return Pixel{0, 0, 0, 0};
    return Pixel{static_cast<std::uint8_t>(x / 6 * 100), static_cast<std::uint8_t>(y / 6 * 100), 50,
                 255};
  });
}

// --- directory values -------------------------------------------------------

struct Kind {
  // Kind holds the three directory fields that tell entry formats apart; in the constants below,
  // BMP kinds have planes 1 and PNG kinds planes 0.
  std::uint8_t colour_count;
  std::uint16_t planes;
  std::uint16_t bits_per_pixel;
  bool operator==(const Kind&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Kind& k) {
  return os << "{cc " << int{k.colour_count} << ", planes " << k.planes << ", bpp "
            << k.bits_per_pixel << "}";
}

// colour_count is the palette size for 1- and 4-bit BMPs and 0 for 8-bit, 24-bit and PNG entries.
constexpr Kind kBmp1{2, 1, 1}, kBmp4{16, 1, 4}, kBmp8{0, 1, 8}, kBmp24{0, 1, 24};
constexpr Kind kPngRgb{0, 0, 24}, kPngRgba{0, 0, 32};

struct PictureCase {
  const char* name;
  SquareRgba (*make)();
  // Index i matches icon_sizes[i]; the header test shows the first five sizes are 16, 24, 32, 48
  // and 64 px and the last is 256 px.
  std::array<Kind, 7> kinds;  // per icon_sizes value
};

// Opaque pictures become RGB PNG and pictures with clear pixels RGBA PNG at the two largest sizes;
// 'many' is 24-bit at 16 px, where a 256-entry palette alone (1024 bytes) outweighs 256 × 3 = 768
// bytes of colour, and 8-bit from 24 px on.
const PictureCase kPictureCases[] = {
    {"photo", photo_picture, {kBmp24, kBmp24, kBmp24, kBmp24, kBmp24, kPngRgb, kPngRgb}},
    {"soft",
     soft_edged_picture,
     {kPngRgba, kPngRgba, kPngRgba, kPngRgba, kPngRgba, kPngRgba, kPngRgba}},
    {"two", two_colour_picture, {kBmp1, kBmp1, kBmp1, kBmp1, kBmp1, kPngRgb, kPngRgb}},
    {"many", many_colour_picture, {kBmp24, kBmp8, kBmp8, kBmp8, kBmp8, kPngRgba, kPngRgba}},
    {"few", few_colour_picture, {kBmp4, kBmp4, kBmp4, kBmp4, kBmp4, kPngRgba, kPngRgba}},
};

TEST(IcoWriterTest, EntryKindFollowsThePixels) {
  for (const PictureCase& c : kPictureCases) {
    const SquareRgba picture = c.make();
    for (std::size_t i = 0; i < icon_sizes.size(); ++i) {
      // The source is resized to each target size first, so the kind reflects the resized pixels,
      // including any colours the resampling creates.
      auto entry = encode_icon_entry(resize_square_rgba(picture, icon_sizes[i]));
      ASSERT_TRUE(entry.has_value()) << entry.error();
      // The cast makes 256 expected as 0, the only way a byte-wide side can hold it.
      EXPECT_EQ(entry->side, static_cast<std::uint8_t>(icon_sizes[i]));
      EXPECT_EQ((Kind{entry->colour_count, entry->planes, entry->bits_per_pixel}), c.kinds[i])
          << c.name << " at " << icon_sizes[i];
    }
  }
}

TEST(IcoWriterTest, PngEntryIsEightBitNonInterlaced) {
  const struct {
    SquareRgba picture;
    std::uint8_t colour_type;
  } cases[] = {{resize_square_rgba(soft_edged_picture(), 128), 6},
               {resize_square_rgba(photo_picture(), 128), 2}};
  for (const auto& c : cases) {
    auto entry = encode_icon_entry(c.picture);
    ASSERT_TRUE(entry.has_value()) << entry.error();
    const Bytes& png = entry->data;
    // 33 bytes covers the 8-byte signature plus the IHDR chunk's 4-byte length, 4-byte type, 13
    // data bytes and 4-byte CRC, so offsets 24 to 28 read IHDR fields.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
              (Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    EXPECT_EQ(png[24], 8);  // bit depth
    // Colour type 6 carries alpha and 2 does not; the soft disc needs alpha and the opaque noise
    // does not.
    EXPECT_EQ(png[25], c.colour_type);
    EXPECT_EQ(png[28], 0);  // interlace
    // The IEND type sits 8 bytes from the end, just before its 4-byte CRC, so the stream ends with
    // that chunk.
    EXPECT_EQ(Bytes(png.end() - 8, png.end() - 4), (Bytes{'I', 'E', 'N', 'D'}));
  }
}

TEST(IcoWriterTest, FourBitBmpBytes) {
  const Pixel blue{0, 0, 255, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255}, clear{0, 0, 0, 0};
  const std::array<Pixel, 9> pixels = {blue, red, blue, clear, green, clear, red, red, red};
  const SquareRgba picture =
      make_picture(3, [&](std::uint32_t x, std::uint32_t y) { return pixels[y * 3 + x]; });
  auto entry = encode_icon_entry(picture);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ((Kind{entry->colour_count, entry->planes, entry->bits_per_pixel}), kBmp4);

  // Info header: size 40, width 3, height 6 (twice the side, since ICO BMPs count the AND mask in
  // the height), 1 plane and 4 bits per pixel; the other header bytes are zero.
  Bytes want = {40, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 1, 0, 4, 0};
  want.resize(40, 0);
  // Palette in (red, green, blue) order, stored blue, green, red, 0.
  want.insert(want.end(), {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0});
  // Only four palette slots are used but the area is padded to 16 entries of 4 bytes; index 0 is
  // black and serves the clear pixels, and indices 1, 2 and 3 hold blue, green and red, as the
  // rows below use them.
  want.resize(40 + 16 * 4, 0);
  // XOR rows, bottom row first: red red red / clear green clear / blue red blue.
  want.insert(want.end(), {0x33, 0x30, 0, 0, 0x02, 0x00, 0, 0, 0x13, 0x10, 0, 0});
  // AND mask, bottom row first.
  want.insert(want.end(), {0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 0, 0, 0});
  // Each row is padded to 4 bytes: three 4-bit indices give 0x33, 0x30 for red, red, red, with a
  // zero nibble; in the mask, the middle row's 0xA0 sets the bits of its first and third pixels,
  // the clear ones.
  EXPECT_EQ(entry->data, want);
}

TEST(IcoWriterTest, TwentyFourBitBmpRowsArePadded) {
  // 25 colours on 25 pixels: too many for 4 bits, too few pixels for 8.
  const SquareRgba picture = make_picture(5, [](std::uint32_t x, std::uint32_t y) {
    // Red x * 50 and green y * 50 make all 25 colours distinct; only the pixel at x = 4, y = 0 is
    // clear.
    return Pixel{static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 50), 7,
                 x == 4 && y == 0 ? std::uint8_t{0} : std::uint8_t{255}};
  });
  auto entry = encode_icon_entry(picture);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ((Kind{entry->colour_count, entry->planes, entry->bits_per_pixel}), kBmp24);
  const Bytes& d = entry->data;
  // A 40-byte header, no palette, five rows of 15 colour bytes padded to 16, and five mask rows of
  // 5 bits padded to 4 bytes.
  ASSERT_EQ(d.size(), 40u + 16 * 5 + 4 * 5);
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 16),
            (Bytes{40, 0, 0, 0, 5, 0, 0, 0, 10, 0, 0, 0, 1, 0, 24, 0}));
  // First stored row is the bottom one (y = 4): blue, green, red per pixel.
  EXPECT_EQ(Bytes(d.begin() + 40, d.begin() + 56),
            (Bytes{7, 200, 0, 7, 200, 50, 7, 200, 100, 7, 200, 150, 7, 200, 200, 0}));
  // Last stored mask row is the top one; its fifth pixel is clear.
  EXPECT_EQ(Bytes(d.end() - 4, d.end()), (Bytes{0x08, 0, 0, 0}));
  // 0x08 is the fifth bit from the top of the byte, pixel x = 4; the other four mask rows are all
  // zero, so only that pixel is clear.
  EXPECT_EQ(Bytes(d.end() - 20, d.end() - 4), Bytes(16, 0));
}

TEST(IcoWriterTest, RefusesSidesAnEntryCannotHold) {
  for (std::uint32_t side : {0u, 257u}) {
    // The buffers are sized correctly for each side, so only the side itself can cause the
    // refusal; 0 is empty and 257 exceeds the 256 a directory byte can stand for.
    auto entry = encode_icon_entry(SquareRgba{Bytes(std::size_t{side} * side * 4), side});
    EXPECT_FALSE(entry.has_value()) << side;
  }
}

std::uint32_t u32_at(const Bytes& b, std::size_t i) {
  // Little-endian read; the top byte is widened to uint32_t first, because shifting a promoted int
  // left by 24 can overflow for values of 128 and above.
  return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (std::uint32_t{b[i + 3]} << 24);
}

TEST(IcoWriterTest, HeaderAndDirectoryBytes) {
  const SquareRgba picture = two_colour_picture();
  auto ico = build_ico_file(picture);
  ASSERT_TRUE(ico.has_value()) << ico.error();
  const Bytes& b = *ico;
  // Reserved 0, type 1 for an icon, and an image count of 7, each as 16-bit little-endian.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes{0, 0, 1, 0, 7, 0}));

  // 1-bit BMP sizes: header, two palette entries, XOR and AND rows of 4 or 8 bytes.
  const std::uint32_t bmp_sizes[] = {40 + 8 + 2 * 16 * 4, 40 + 8 + 2 * 24 * 4, 40 + 8 + 2 * 32 * 4,
                                     40 + 8 + 2 * 48 * 8, 40 + 8 + 2 * 64 * 8};
  // Entry data starts after the 6-byte header and seven 16-byte records: 6 + 7 × 16 = 118.
  std::uint32_t offset = 118;
  for (std::size_t i = 0; i < icon_sizes.size(); ++i) {
    const std::size_t at = 6 + 16 * i;
    auto entry = encode_icon_entry(resize_square_rgba(picture, icon_sizes[i]));
    ASSERT_TRUE(entry.has_value());
    const auto size = static_cast<std::uint32_t>(entry->data.size());
    // For this picture the last two sizes are PNG, per its row in kPictureCases.
    const bool png = i >= 5;
    if (!png) {
      EXPECT_EQ(size, bmp_sizes[i]);
    }
    const std::uint8_t side = static_cast<std::uint8_t>(icon_sizes[i]);
    // Record layout: width, height, colour count (2 for 1-bit BMP), a reserved byte, 16-bit
    // planes, 16-bit bit count, then 32-bit size and offset; PNG records carry 0 colours, 0 planes
    // and 24 bits.
    Bytes want = {side,
                  side,
                  static_cast<std::uint8_t>(png ? 0 : 2),
                  0,
                  static_cast<std::uint8_t>(png ? 0 : 1),
                  0,
                  static_cast<std::uint8_t>(png ? 24 : 1),
                  0};
    // Appends size, then offset, least significant byte first.
    for (std::uint32_t v : {size, offset}) {
      for (int s = 0; s < 32; s += 8) want.push_back(static_cast<std::uint8_t>(v >> s));
    }
    EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 16), want) << icon_sizes[i];
    ASSERT_LE(std::size_t{offset} + size, b.size());
    EXPECT_EQ(Bytes(b.begin() + offset, b.begin() + offset + size), entry->data);
    EXPECT_EQ(u32_at(b, at + 12), offset);
    // Entries follow one another in size order with no gap, and the last one ends the file, as
    // checked after the loop.
    offset += size;
  }
  EXPECT_EQ(b[6 + 16 * 6], 0);  // 256 is written as 0
  EXPECT_EQ(offset, b.size());
}

TEST(IcoWriterTest, SamePictureSameBytesSameName) {
  const SquareRgba picture = soft_edged_picture();
  // Building depends only on the picture, so two builds must be byte-identical and the name
  // derived from those bytes must repeat; a different picture must get a different name.
  auto first = build_ico_file(picture);
  auto second = build_ico_file(picture);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(icon_file_name(*first), icon_file_name(*second));
  EXPECT_NE(icon_file_name(*first), icon_file_name(*build_ico_file(photo_picture())));
}

TEST(IcoWriterTest, FileNameIsFnv1aInSixteenHexDigits) {
  const struct {
    Bytes bytes;
    const char* name;
  } cases[] = {
      {{}, "app-icon-cbf29ce484222325.ico"},
      {{'a'}, "app-icon-af63dc4c8601ec8c.ico"},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "app-icon-85944171f73967e8.ico"},
      {{41, 0, 0}, "app-icon-00c00f17f1675104.ico"},  // leading zeros kept
  };
  // The name is "app-icon-", then the 64-bit FNV-1a hash of the bytes as 16 lower-case hex digits,
  // then ".ico"; the last case has a hash below 2^56 and checks that its leading zeros are kept.
  for (const auto& c : cases) EXPECT_EQ(icon_file_name(c.bytes), c.name);
}

// --- read back by icoutils and ImageMagick ---------------------------------

void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, before any tool reads
  // the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// One line of `icotool -l`.
struct IcotoolEntry {
  // One field per %u in the sscanf format below, in the same order.
  unsigned index = 0, width = 0, height = 0, bit_depth = 0, palette_size = 0;
};

TEST(IcoWriterTest, PeersReadEveryEntryBack) {
  test::TempDir dir;
  for (const PictureCase& c : kPictureCases) {
    SCOPED_TRACE(c.name);
    const SquareRgba picture = c.make();
    auto ico = build_ico_file(picture);
    ASSERT_TRUE(ico.has_value()) << ico.error();
    const auto path = dir / (std::string(c.name) + ".ico");
    write_bytes(path, *ico);

    // Standard error is merged into the output so a tool failure shows in the assertion message.
    const test::CommandResult listing = run_command("icotool -l '" + path.string() + "' 2>&1");
    ASSERT_EQ(listing.status, 0) << listing.out;
    std::vector<IcotoolEntry> entries;
    std::istringstream lines(listing.out);
    for (std::string text; std::getline(lines, text);) {
      IcotoolEntry e;
      // Only lines that fill all five fields count as entries; any other output line is skipped.
      if (std::sscanf(text.c_str(),
                      "--icon --index=%u --width=%u --height=%u --bit-depth=%u --palette-size=%u",
                      &e.index, &e.width, &e.height, &e.bit_depth, &e.palette_size) == 5) {
        entries.push_back(e);
      }
    }
    ASSERT_EQ(entries.size(), 7u) << listing.out;

    for (std::size_t i = 0; i < icon_sizes.size(); ++i) {
      const std::uint32_t n = icon_sizes[i];
      const Kind kind = c.kinds[i];
      EXPECT_EQ(entries[i].index, i + 1);
      EXPECT_EQ(entries[i].width, n);
      EXPECT_EQ(entries[i].height, n);
      EXPECT_EQ(entries[i].bit_depth, kind.bits_per_pixel) << n;
      // icotool should report 2^bits palette entries for palette BMPs, e.g. 16 for 4-bit, and 0
      // for 24-bit BMP and PNG entries.
      const unsigned palette =
          kind.planes == 0 || kind.bits_per_pixel == 24 ? 0u : 1u << kind.bits_per_pixel;
      EXPECT_EQ(entries[i].palette_size, palette) << n;

      // ImageMagick decodes entry i as raw 8-bit RGBA on standard output; the bytes must equal the
      // resized picture exactly, so no entry kind may lose any of that picture's pixels.
      const test::CommandResult pixels =
          run_command(image_magick() + " 'ico:" + path.string() + "[" + std::to_string(i) +
                      "]' -depth 8 rgba:-");
      ASSERT_EQ(pixels.status, 0) << n;
      const SquareRgba want = resize_square_rgba(picture, n);
      ASSERT_EQ(pixels.out.size(), want.pixels.size()) << n;
      EXPECT_TRUE(std::equal(want.pixels.begin(), want.pixels.end(),
                             reinterpret_cast<const std::uint8_t*>(pixels.out.data())))
          << "entry " << n << " differs from the resized picture";
    }
  }
}

}  // namespace
}  // namespace orvek
