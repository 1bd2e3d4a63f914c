// The text argument of the icon command: base64 of a PNG file, bare or behind
// the data-URL prefix, with any white space around it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvek {

inline constexpr std::string_view kIconDataUrlPrefix = "data:image/png;base64,";
// Four characters more than the padded base64 of a 1,048,576-byte picture.
inline constexpr std::size_t kIconBase64MaxLength = 1'398'108;

// Trims Unicode White_Space, removes the exact prefix, then decodes. Fails
// with "picture is over 1 MB" or "not base64: " + the decoder's text.
Result<std::vector<std::uint8_t>> parse_icon_argument(std::string_view text);

}  // namespace orvek
