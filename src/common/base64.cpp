#include "common/base64.h"

#include <array>
#include <string>

namespace orvek {

namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto kDecodeTable = make_decode_table();

Unexpected<std::string> invalid_symbol(std::uint8_t byte, std::size_t offset) {
  return fail("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
              ".");
}

// Decodes the groups of four symbols that precede the last group into
// `out`, which has room for them; "=" is no symbol there.
Result<void> decode_full_groups(std::string_view text, std::size_t end, std::uint8_t* out) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < end; i += 4, out += 3) {
    const std::uint8_t v0 = kDecodeTable[in[i]], v1 = kDecodeTable[in[i + 1]],
                       v2 = kDecodeTable[in[i + 2]], v3 = kDecodeTable[in[i + 3]];
    // Symbols are below 64; only kInvalid has the high bits.
    if (((v0 | v1 | v2 | v3) & 0xC0) != 0) {
      for (std::size_t k = 0; k < 4; ++k) {
        if (kDecodeTable[in[i + k]] == kInvalid) return invalid_symbol(in[i + k], i + k);
      }
    }
    const std::uint32_t bits =
        (std::uint32_t{v0} << 18) | (std::uint32_t{v1} << 12) | (std::uint32_t{v2} << 6) | v3;
    out[0] = static_cast<std::uint8_t>(bits >> 16);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
    out[2] = static_cast<std::uint8_t>(bits);
  }
  return {};
}

// The last group: one to four bytes, where the padding may stand.
Result<void> decode_last_group(std::string_view text, std::size_t start,
                               std::vector<std::uint8_t>& out) {
  std::uint32_t bits = 0;
  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte == kPad) {
      // Padding only ever stands in the third and fourth places.
      if (i - start < 2) return invalid_symbol(byte, i);
      if (pads++ == 0) first_pad = i;
      continue;
    }
    if (pads > 0) return invalid_symbol(kPad, first_pad);
    const std::uint8_t value = kDecodeTable[byte];
    if (value == kInvalid) return invalid_symbol(byte, i);
    bits = (bits << 6) | value;
    ++symbols;
  }
  if (symbols < 2) return fail("Invalid input length: " + std::to_string(start + symbols));
  if ((symbols + pads) % 4 != 0) return fail("Invalid padding");

  // Two symbols carry one byte and four spare bits, three carry two bytes
  // and two spare bits; the spare bits must be zero.
  const std::size_t bytes = symbols * 6 / 8;
  const std::size_t spare_bits = symbols * 6 - bytes * 8;
  if ((bits & ((1u << spare_bits) - 1)) != 0) {
    const std::size_t last = start + symbols - 1;
    return fail("Invalid last symbol " + std::to_string(static_cast<std::uint8_t>(text[last])) +
                ", offset " + std::to_string(last) + ".");
  }
  bits >>= spare_bits;
  for (std::size_t k = bytes; k-- > 0;) out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64_standard(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (text.empty()) return out;
  const std::size_t rest = text.size() % 4;
  const std::size_t last_group = text.size() - (rest == 0 ? 4 : rest);
  out.resize(last_group / 4 * 3);
  out.reserve(out.size() + 3);
  if (auto r = decode_full_groups(text, last_group, out.data()); !r) return fail(r.error());
  if (auto r = decode_last_group(text, last_group, out); !r) return fail(r.error());
  return out;
}

}  // namespace orvek
