// Checks an update package against a minisign signature.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.h"

namespace orvek {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id;  // as stored: minisign prints it byte-reversed
  std::array<std::uint8_t, 32> key;    // Ed25519
};

// `pubkey_b64` is base64 of a minisign public-key file.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view pubkey_b64);

// `signature_b64` is base64 of a minisign signature file and `pubkey_b64`
// base64 of a minisign public-key file. Both the legacy ("Ed", over the raw
// bytes) and the prehashed ("ED", over their BLAKE2b-512) forms are accepted;
// the key identifiers must match and the global signature must cover the
// trusted comment.
//
// With `require_signed_version`, the trusted comment must also name
// `version` as a whole word: an occurrence whose neighbours are neither
// letters, digits, ".", "+" nor "-", optionally written with one leading
// "v" (so "version:0.1.6", "file:app_0.1.6_x64.exe" and "v0.1.6" name 0.1.6;
// "10.1.6" and "0.1.6-beta" do not).
Result<void> verify_update_signature(std::span<const std::uint8_t> bytes,
                                     std::string_view signature_b64, std::string_view pubkey_b64,
                                     std::string_view version, bool require_signed_version);

// The whole-word rule above, on its own.
bool trusted_comment_names_version(std::string_view comment, std::string_view version);

}  // namespace orvek
