/*
 * Verifies a downloaded package against a minisign signature using libsodium's Ed25519 and
 * BLAKE2b. Both the key and the signature arrive as base64 of a whole minisign file; decode_base64
 * and split_lines unwrap them, and parse_minisign_public_key and decode_signature pull fixed-size
 * fields out of the second line with take. verify_update_signature then compares key ids, verifies
 * the package signature and the global signature over signature plus trusted comment, and can
 * require the trusted comment to name the version through trusted_comment_names_version.
 */
#include "platform/updater/update_signature.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace orvek {

namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Fields decoded from a signature file: the algorithm form, key id and signature from the second
// line, the trusted comment from the third and the global signature from the fourth.
struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, kKeyIdBytes> key_id;
  std::array<std::uint8_t, crypto_sign_BYTES> signature;
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature;
};

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Every 4 base64 characters decode to at most 3 bytes, and the extra 3 cover a final partial
  // group. Spaces, tabs and line breaks are skipped, and the vector is shrunk to the decoded
  // length.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits on '\n' and drops one trailing '\r' per line. A final newline adds no empty line:
// "a\nb\n" gives two lines, while "a\n\nb" gives three with an empty middle one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Copies N bytes starting at `offset` without a bounds check; every caller checks the vector's
// size first.
template <std::size_t N>
std::array<std::uint8_t, N> take(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
  return out;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view pubkey_b64) {
  const auto file = decode_base64(pubkey_b64);
  if (!file) return fail("the public key is not base64 text");
  const auto text = std::string_view(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = split_lines(text);
  // The first line is the untrusted comment and the key sits on the second.
  if (lines.size() < 2) return fail("the public key file has no key line");
  const auto raw = decode_base64(lines[1]);
  // The key line decodes to 42 bytes: the 2 algorithm bytes "Ed", an 8-byte key id and a 32-byte
  // Ed25519 key.
  if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES) {
    return fail("the public key line is not a minisign key");
  }
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("unsupported public key algorithm");
  return MinisignPublicKey{take<kKeyIdBytes>(*raw, 2),
                           take<crypto_sign_PUBLICKEYBYTES>(*raw, 2 + kKeyIdBytes)};
}

namespace {

Result<Signature> decode_signature(std::string_view signature_b64) {
  const auto file = decode_base64(signature_b64);
  if (!file) return fail("the signature is not base64 text");
  const auto text = std::string_view(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = split_lines(text);
  // A signature file needs four lines: untrusted comment, signature, trusted comment and global
  // signature.
  if (lines.size() < 4) return fail("the signature file is incomplete");

  const auto raw = decode_base64(lines[1]);
  // 2 algorithm bytes, 8 key-id bytes and a 64-byte Ed25519 signature make 74 bytes.
  if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_BYTES) {
    return fail("the signature line is not a minisign signature");
  }
  Signature sig;
  // "Ed" means the signature covers the raw package bytes; "ED" means it covers a BLAKE2b hash of
  // them.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
    sig.prehashed = false;
  } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
    sig.prehashed = true;
  } else {
    return fail("unsupported signature algorithm");
  }
  sig.key_id = take<kKeyIdBytes>(*raw, 2);
  sig.signature = take<crypto_sign_BYTES>(*raw, 2 + kKeyIdBytes);

  // The prefix is stripped and the rest is kept byte for byte, because the global signature is
  // checked over exactly this text.
  if (!lines[2].starts_with(kTrustedPrefix)) return fail("the signature has no trusted comment");
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) {
    return fail("the global signature is malformed");
  }
  sig.global_signature = take<crypto_sign_BYTES>(*global, 0);
  return sig;
}

bool extends_version(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
}

}  // namespace

// Tries every occurrence of `version`, advancing one character at a time so overlapping matches
// are also seen. A single 'v' right before a match is absorbed before the left boundary is tested:
// in "v0.1.6" the left side becomes the start of text, while in "10.1.6" the '1' before the match
// fails the test. An empty version never matches.
bool trusted_comment_names_version(std::string_view comment, std::string_view version) {
  if (version.empty()) return false;
  for (std::size_t pos = comment.find(version); pos != std::string_view::npos;
       pos = comment.find(version, pos + 1)) {
    std::size_t start = pos;
    if (start > 0 && comment[start - 1] == 'v') --start;
    const bool left_clear = start == 0 || !extends_version(comment[start - 1]);
    const std::size_t end = pos + version.size();
    const bool right_clear = end == comment.size() || !extends_version(comment[end]);
    if (left_clear && right_clear) return true;
  }
  return false;
}

Result<void> verify_update_signature(std::span<const std::uint8_t> bytes,
                                     std::string_view signature_b64, std::string_view pubkey_b64,
                                     std::string_view version, bool require_signed_version) {
  // sodium_init must succeed before any other libsodium call, and calling it again is harmless.
  if (sodium_init() < 0) return fail("the crypto library could not start");
  auto key = parse_minisign_public_key(pubkey_b64);
  if (!key) return fail(key.error());
  auto sig = decode_signature(signature_b64);
  if (!sig) return fail(sig.error());
  // Matching key ids only show that the signature claims this key; the Ed25519 check below is what
  // proves it.
  if (key->key_id != sig->key_id) return fail("the signature was made with another key");

  int verified = -1;
  if (sig->prehashed) {
    // Prehashed form: an unkeyed BLAKE2b digest of 64 bytes over the whole package, and the
    // signature is checked over that digest.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig->signature.data(), digest.data(), digest.size(),
                                           key->key.data());
  } else {
    verified = crypto_sign_verify_detached(sig->signature.data(), bytes.data(), bytes.size(),
                                           key->key.data());
  }
  if (verified != 0) return fail("the signature does not match the package");

  // The global signature covers the 64 signature bytes followed by the trusted comment text, which
  // binds the comment to this package signature.
  std::vector<std::uint8_t> global_message(sig->signature.begin(), sig->signature.end());
  global_message.insert(global_message.end(), sig->trusted_comment.begin(),
                        sig->trusted_comment.end());
  if (crypto_sign_verify_detached(sig->global_signature.data(), global_message.data(),
                                  global_message.size(), key->key.data()) != 0) {
    return fail("the trusted comment signature does not verify");
  }
  // The version test runs only after both signatures verify, so it reads a comment made with the
  // configured key.
  if (require_signed_version && !trusted_comment_names_version(sig->trusted_comment, version)) {
    return fail("the signed comment does not name version " + std::string(version));
  }
  return {};
}

}  // namespace orvek
