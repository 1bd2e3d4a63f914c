// Standard base64 with padding, made by libsodium: test input for the
// program's own decoders.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvek::test {

std::string base64_of(std::span<const std::uint8_t> bytes);
std::string base64_of(const std::string& bytes);

}  // namespace orvek::test
