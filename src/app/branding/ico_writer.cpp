/*
 * Turns one square RGBA picture into an ICO file holding one entry per size in icon_sizes.
 * build_ico resizes and encodes every size on the process task pool, then writes the 6-byte
 * header, one 16-byte directory entry per size and the entry data in the same order.
 * encode_icon_entry picks, per size, a PNG entry or an uncompressed BMP entry at 1, 4, 8 or 24
 * bits. icon_file_name names finished bytes by their 64-bit FNV-1a hash, so identical icons get
 * identical names.
 */
#include "app/branding/ico_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "common/fnv1a.h"
#include "common/image/png_codec.h"
#include "common/image/square_resize.h"
#include "platform/shell/task_pool.h"

namespace orvek {

namespace {

// Above 4096 pixels, i.e. larger than 64 × 64, an entry is always PNG.
constexpr std::uint32_t kLargestBmpPixels = 4096;
// An 8-bit palette is used only from 512 pixels: a 16 × 16 picture with 200 colours goes to 24
// bits, while 24 × 24 (576 pixels) takes the palette.
constexpr std::uint32_t kSmallestPaletteOf256Pixels = 512;
constexpr std::size_t kMostPaletteColours = 256;
constexpr std::uint32_t kIcoHeaderSize = 6;
constexpr std::uint32_t kIcoDirectoryEntrySize = 16;
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;

// Little-endian, as ICO and BMP fields are.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Packs RGB as 0xRRGGBB, ignoring alpha, so numeric order is red, then green, then blue.
std::uint32_t rgb_key(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

struct PixelFacts {
  bool has_alpha = false;
  bool partial_alpha = false;
};

// has_alpha means some pixel is not opaque; partial_alpha means some alpha lies strictly between 0
// and 255.
PixelFacts alpha_facts(const SquareRgba& picture) {
  PixelFacts facts;
  for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
    const std::uint8_t a = picture.pixels[i];
    if (a != 255) facts.has_alpha = true;
    if (a != 0 && a != 255) facts.partial_alpha = true;
  }
  return facts;
}

// The distinct colours in ascending (red, green, blue) order, or more than
// 256 of them when the picture has more (the count stops mattering there).
std::vector<std::uint32_t> distinct_colours(const SquareRgba& picture) {
  std::vector<std::uint32_t> colours;
  colours.reserve(picture.pixels.size() / 4);
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    // Fully transparent pixels still count by their RGB, so hidden colours can push a picture past
    // a palette size.
    colours.push_back(rgb_key(&picture.pixels[i]));
  }
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

Result<IconEntry> png_entry(const SquareRgba& picture, bool has_alpha) {
  const std::uint32_t side = picture.side;
  // RGBA PNG only when some pixel is not opaque; otherwise the alpha byte is dropped and the
  // picture goes out as RGB.
  Result<std::vector<std::uint8_t>> png = [&] {
    if (has_alpha) return encode_png(picture.pixels, side, side, PngEncoding::rgba8);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.pixels.size() / 4 * 3);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
      rgb.insert(rgb.end(), &picture.pixels[i], &picture.pixels[i + 3]);
    }
    return encode_png(rgb, side, side, PngEncoding::rgb8);
  }();
  if (!png) return fail(png.error());
  // Side 256 casts to 0, the ICO directory's way of writing 256; PNG entries record no palette and
  // 0 planes.
  return IconEntry{std::move(*png), static_cast<std::uint8_t>(side), 0, 0,
                   static_cast<std::uint16_t>(has_alpha ? 32 : 24)};
}

// Rows round up to whole bytes, then to 4 bytes: side 24 at 1 bit is 3 bytes padded to 4, at 4
// bits 12 bytes stays 12.
std::size_t padded_row_bytes(std::uint32_t side, std::uint32_t bits_per_pixel) {
  const std::size_t bytes = (std::size_t{side} * bits_per_pixel + 7) / 8;
  return (bytes + 3) / 4 * 4;
}

// BITMAPINFOHEADER, palette, XOR bitmap and AND mask; rows bottom to top.
// `palette` is empty for 24 bits per pixel.
IconEntry bmp_entry(const SquareRgba& picture, std::uint16_t bits_per_pixel,
                    const std::vector<std::uint32_t>& palette) {
  const std::uint32_t side = picture.side;
  // The palette always has 2^bits entries; slots past the picture's colours are written as zero.
  const std::size_t palette_size = palette.empty() ? 0 : std::size_t{1} << bits_per_pixel;
  const std::size_t xor_row = padded_row_bytes(side, bits_per_pixel);
  const std::size_t and_row = padded_row_bytes(side, 1);

  std::vector<std::uint8_t> data;
  data.reserve(kBitmapInfoHeaderSize + palette_size * 4 + (xor_row + and_row) * side);
  put_u32(data, kBitmapInfoHeaderSize);
  put_u32(data, side);
  // Height is doubled to cover the colour bitmap and the AND mask together.
  put_u32(data, side * 2);
  put_u16(data, 1);
  put_u16(data, bits_per_pixel);
  // Compression, image size, both resolutions, colours used and colours important, all zero.
  for (int i = 0; i < 6; ++i) put_u32(data, 0);

  for (std::size_t i = 0; i < palette_size; ++i) {
    const std::uint32_t c = i < palette.size() ? palette[i] : 0;
    // Each palette entry is stored blue, green, red, then a zero byte.
    data.insert(data.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c >> 16), 0});
  }

  for (std::uint32_t row = side; row-- > 0;) {
    const std::uint8_t* p = &picture.pixels[std::size_t{row} * side * 4];
    std::vector<std::uint8_t> line(xor_row);
    for (std::uint32_t x = 0; x < side; ++x, p += 4) {
      if (bits_per_pixel == 24) {
        line[x * 3] = p[2];
        line[x * 3 + 1] = p[1];
        line[x * 3 + 2] = p[0];
        continue;
      }
      // The colour is always in the palette, since the palette is this picture's own sorted
      // distinct colours.
      const auto index = static_cast<std::uint32_t>(
          std::lower_bound(palette.begin(), palette.end(), rgb_key(p)) - palette.begin());
      const std::uint32_t bit = x * bits_per_pixel;
      // Pixels pack from the high bits down: at 4 bits, x 3 is bit 12, shift 8 − 4 − 4 = 0, the
      // low nibble of byte 1.
      const std::uint32_t shift = 8 - bits_per_pixel - bit % 8;
      line[bit / 8] |= static_cast<std::uint8_t>(index << shift);
    }
    data.insert(data.end(), line.begin(), line.end());
  }

  for (std::uint32_t row = side; row-- > 0;) {
    const std::uint8_t* p = &picture.pixels[std::size_t{row} * side * 4];
    std::vector<std::uint8_t> line(and_row);
    for (std::uint32_t x = 0; x < side; ++x, p += 4) {
      // A mask bit is set only for alpha 0; partial alpha never reaches this point because it goes
      // to PNG.
      if (p[3] == 0) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    data.insert(data.end(), line.begin(), line.end());
  }

  // A 256-entry palette records 0 colours, as does 24 bits with no palette.
  return IconEntry{std::move(data), static_cast<std::uint8_t>(side),
                   static_cast<std::uint8_t>(palette_size % 256), 1, bits_per_pixel};
}

}  // namespace

Result<IconEntry> encode_icon_entry(const SquareRgba& picture) {
  const std::uint32_t side = picture.side;
  // Rejects side 0, sides over 256 and pixel buffers whose size does not match side × side × 4.
  if (side == 0 || side > 256 || picture.pixels.size() != std::size_t{side} * side * 4) {
    return fail("icon entry must be a square picture of 1 to 256 px, got side " +
                std::to_string(side));
  }
  const PixelFacts facts = alpha_facts(picture);
  const std::uint32_t pixels = side * side;
  // BMP can only mark pixels fully on or off through the mask, so any partial alpha, or a large
  // picture, takes PNG.
  if (facts.partial_alpha || pixels > kLargestBmpPixels) return png_entry(picture, facts.has_alpha);

  std::vector<std::uint32_t> colours = distinct_colours(picture);
  if (colours.size() <= 2) return bmp_entry(picture, 1, colours);
  if (colours.size() <= 16) return bmp_entry(picture, 4, colours);
  if (colours.size() <= kMostPaletteColours && pixels >= kSmallestPaletteOf256Pixels) {
    return bmp_entry(picture, 8, colours);
  }
  return bmp_entry(picture, 24, {});
}

Result<IcoFile> build_ico(const SquareRgba& picture) {
  constexpr std::size_t kCount = icon_sizes.size();
  std::array<SquareRgba, kCount> resized;
  std::array<std::optional<Result<IconEntry>>, kCount> entries;
  // Largest first: the 256 entry's PNG takes longest, so it starts at once.
  shell::TaskPool::process_pool().run_indexed(kCount, [&](std::size_t item) {
    // Item 0 takes the last index. Each task writes only its own slot in resized and entries.
    const std::size_t i = kCount - 1 - item;
    resized[i] = resize_square_rgba(picture, icon_sizes[i]);
    entries[i] = encode_icon_entry(resized[i]);
  });
  // Checked in size order, so the first failing size's error is returned.
  for (const auto& entry : entries) {
    if (!*entry) return fail((*entry).error());
  }

  std::size_t total = kIcoHeaderSize + kIcoDirectoryEntrySize * kCount;
  for (const auto& entry : entries) total += (*entry)->data.size();
  std::vector<std::uint8_t> ico;
  ico.reserve(total);
  // Reserved 0, type 1 for icon, then the entry count.
  put_u16(ico, 0);
  put_u16(ico, 1);
  put_u16(ico, static_cast<std::uint16_t>(kCount));
  // Data starts past header and directory: with seven sizes, 6 + 16 × 7 = 118.
  std::uint32_t offset =
      kIcoHeaderSize + kIcoDirectoryEntrySize * static_cast<std::uint32_t>(kCount);
  for (const auto& entry : entries) {
    const IconEntry& e = **entry;
    const auto size = static_cast<std::uint32_t>(e.data.size());
    // Width, height, colour count and a reserved zero byte.
    ico.insert(ico.end(), {e.side, e.side, e.colour_count, 0});
    put_u16(ico, e.planes);
    put_u16(ico, e.bits_per_pixel);
    put_u32(ico, size);
    put_u32(ico, offset);
    offset += size;
  }
  for (const auto& entry : entries)
    ico.insert(ico.end(), (*entry)->data.begin(), (*entry)->data.end());
  // Also hands back the last resized picture.
  return IcoFile{std::move(ico), std::move(resized.back())};
}

Result<std::vector<std::uint8_t>> build_ico_file(const SquareRgba& picture) {
  auto ico = build_ico(picture);
  if (!ico) return fail(ico.error());
  return std::move(ico->bytes);
}

// Sixteen lowercase, zero-padded hex digits, giving the "app-icon-" ... ".ico" form that pruning
// recognises.
std::string icon_file_name(std::span<const std::uint8_t> ico) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a_64(ico)));
  return std::string("app-icon-") + hex + ".ico";
}

}  // namespace orvek
