#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvek {

// Z85 (ZeroMQ RFC 32): each 4 bytes, read big-endian, give 5 characters,
// most significant digit first. The input length must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace orvek
