/*
 * Encodes bytes as standard padded base64 through libsodium. The string overload treats its
 * characters as raw bytes.
 */
#include "base64_text.h"

#include <sodium.h>

namespace orvek::test {

std::string base64_of(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Empty input leaves only the terminator, so the result is an empty string.
  out.pop_back();  // the terminating NUL
  return out;
}

std::string base64_of(const std::string& bytes) {
  return base64_of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace orvek::test
