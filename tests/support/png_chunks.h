// Hand-made PNG chunks, for fixtures that a PNG encoder would not write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvek::test {

using Bytes = std::vector<std::uint8_t>;

// The CRC-32 of PNG chunks (and zlib, gzip, zip).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

// Appends `v` big-endian, as PNG stores every number.
void put_be32(Bytes& out, std::uint32_t v);

// A whole chunk: length, type, data and CRC.
Bytes png_chunk(const char (&type)[5], const Bytes& data);

// Puts a private ancillary chunk (which decoders skip) before IEND so that
// the file grows to exactly `total` bytes.
Bytes padded_to(Bytes png, std::size_t total);

}  // namespace orvek::test
