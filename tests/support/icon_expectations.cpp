/*
 * Recomputes, straight from the decoder, ICO writer and resizer, what applying a PNG as the
 * application icon should leave behind, so tests can compare it with what the program actually
 * did.
 */
#include "icon_expectations.h"

#include "app/branding/ico_writer.h"
#include "common/image/icon_png.h"
#include "common/image/square_resize.h"
#include "temp_dir.h"

namespace orvek::test {

std::string ico_name_of(const std::vector<std::uint8_t>& png) {
  return icon_file_name(*build_ico_file(*decode_icon_png(png)));
}

std::vector<std::uint8_t> window_pixels_of(const std::vector<std::uint8_t>& png) {
  return resize_square_rgba(*decode_icon_png(png), 256).pixels;
}

std::vector<std::string> ico_files(const std::filesystem::path& folder) {
  auto names = listing(folder);
  // Keeps only the names ending in ".ico"; listing already sorts them and gives none for a missing
  // folder.
  std::erase_if(names, [](const std::string& n) { return !n.ends_with(".ico"); });
  return names;
}

}  // namespace orvek::test
