// 64-bit FNV-1a: a stable content hash for file names, not for security.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orvek {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xCBF29CE484222325ULL;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001B3ULL;

constexpr std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = kFnv1aOffsetBasis;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= kFnv1aPrime;
  }
  return hash;
}

constexpr std::uint64_t fnv1a_64(std::string_view text) {
  std::uint64_t hash = kFnv1aOffsetBasis;
  for (char c : text) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= kFnv1aPrime;
  }
  return hash;
}

// Published test vectors of the algorithm.
static_assert(fnv1a_64(std::string_view{}) == 0xCBF29CE484222325ULL);
static_assert(fnv1a_64(std::string_view{"a"}) == 0xAF63DC4C8601EC8CULL);
static_assert(fnv1a_64(std::string_view{"foobar"}) == 0x85944171F73967E8ULL);

}  // namespace orvek
