/*
 * Builds PNG chunks by hand: big-endian numbers, the chunk CRC, and padding that grows a PNG to an
 * exact size.
 */
#include "png_chunks.h"

namespace orvek::test {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // xored in without a branch, one bit per pass.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void put_be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

Bytes png_chunk(const char (&type)[5], const Bytes& data) {
  Bytes out;
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(out.data() + 4, out.size() - 4));
  return out;
}

Bytes padded_to(Bytes png, std::size_t total) {
  // The pad chunk's 12 bytes of length, type and CRC come out of the target: padding a 100-byte
  // PNG to 200 gives 88 data bytes, inserted before the 12-byte IEND chunk.
  const Bytes pad = png_chunk("prVt", Bytes(total - png.size() - 12, 0x5A));
  png.insert(png.end() - 12, pad.begin(), pad.end());
  return png;
}

}  // namespace orvek::test
