// What applying a PNG as the application icon must leave behind, computed
// the long way from the picture pipeline's parts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvek::test {

// The name of the content-named ICO file.
std::string ico_name_of(const std::vector<std::uint8_t>& png);
// The window icon's pixels: the picture at 256 px.
std::vector<std::uint8_t> window_pixels_of(const std::vector<std::uint8_t>& png);
// The names of the ICO files in `folder`, sorted; none when it does not exist.
std::vector<std::string> ico_files(const std::filesystem::path& folder);

}  // namespace orvek::test
