// The multi-size ICO file of the application icon: seven entries, one per
// `icon_sizes` value, each a BMP or a PNG image chosen by its pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/image/square_rgba.h"
#include "common/result.h"

namespace orvek {

// The image data of one ICO entry and the values of its directory entry.
struct IconEntry {
  std::vector<std::uint8_t> data;
  std::uint8_t side = 0;  // width and height byte; 0 stands for 256
  std::uint8_t colour_count = 0;
  std::uint16_t planes = 0;
  std::uint16_t bits_per_pixel = 0;
};

// Pictures with partial alpha or more than 4096 pixels become PNG (RGBA when
// any alpha is not 255, else RGB); the others a BMP of 1, 4, 8 or 24 bits by
// their number of distinct colours. The side must be 1 to 256.
Result<IconEntry> encode_icon_entry(const SquareRgba& picture);

// The ICO file and the largest entry's picture (the last of `icon_sizes`).
struct IcoFile {
  std::vector<std::uint8_t> bytes;
  SquareRgba largest;
};

// Header, directory and the entries of every `icon_sizes` side, each resized
// from `picture`. The entries are made side by side on the process's task
// pool; the bytes are the same as one after the other.
Result<IcoFile> build_ico(const SquareRgba& picture);
Result<std::vector<std::uint8_t>> build_ico_file(const SquareRgba& picture);

// "app-icon-" + 64-bit FNV-1a of the file as 16 lower-case hex digits + ".ico",
// so the same picture always gets the same name.
std::string icon_file_name(std::span<const std::uint8_t> ico);

}  // namespace orvek
