// Strict standard base64 (RFC 4648 alphabet, "=" padding required and
// canonical, trailing bits zero). Error texts name the offending byte and its
// offset in the decoded text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvek {

// Fails with one of:
//   "Invalid symbol {byte}, offset {pos}."      a byte outside the alphabet, or
//                                               "=" where padding cannot stand
//   "Invalid input length: {n}"                 the last group holds one symbol
//   "Invalid last symbol {byte}, offset {pos}." non-zero trailing bits
//   "Invalid padding"                           padding missing or wrong
Result<std::vector<std::uint8_t>> decode_base64_standard(std::string_view text);

}  // namespace orvek
