/*
 * Strips white space and an optional PNG data-URL prefix, and rejects text over the base64 limit
 * before decoding it.
 */
#include "app/branding/icon_argument.h"

#include "common/base64.h"
#include "common/unicode.h"

namespace orvek {

Result<std::vector<std::uint8_t>> parse_icon_argument(std::string_view text) {
  std::string_view base64 = trim_white_space(text);
  if (base64.starts_with(kIconDataUrlPrefix)) base64.remove_prefix(kIconDataUrlPrefix.size());
  if (base64.size() > kIconBase64MaxLength) return fail("picture is over 1 MB");
  auto bytes = decode_base64_standard(base64);
  if (!bytes) return fail("not base64: " + bytes.error());
  return bytes;
}

}  // namespace orvek
