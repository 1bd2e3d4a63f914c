/*
 * Checks minisign signature checking for update packages, built on libsodium. The fixture
 * initializes libsodium, makes a release key and a second key in a temporary directory, and writes
 * a package file. sign() signs that file with a chosen trusted comment in prehashed or legacy
 * mode, and verify() checks bytes against the release key. Together these show that both modes are
 * accepted and that a wrong key, changed bytes, an edited trusted comment or unreadable inputs are
 * refused. Other tests cover the version rule for trusted comments and the form of the compiled-in
 * production key.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/deployment.h"
#include "platform/updater/update_signature.h"
#include "temp_dir.h"
#include "update_fixtures.h"

namespace orvek {
namespace {

using test::base64_of;

// Gives a byte view of the string's own storage, so the span is only valid while text lives and is
// unchanged.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Decodes padded standard base64 into a buffer as long as the input, which is enough because
// decoding always shrinks the text. The return code is ignored, so the result is cut to whatever
// length sodium reported.
std::string decode(const std::string& b64) {
  std::string out(b64.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(),
                    b64.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

std::string line_of(const std::string& text, int index) {
  std::istringstream lines(text);
  std::string line;
  for (int i = 0; i <= index; ++i) std::getline(lines, line);
  return line;
}

class UpdateSignatureTest : public ::testing::Test {
 protected:
  // sodium_init returns 1 if it was already initialized, so any value of zero or more is success.
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    auto made = test::make_minisign_key(dir_.path(), "release");
    auto other = test::make_minisign_key(dir_.path(), "other");
    ASSERT_TRUE(made && other);
    key_ = *made;
    other_key_ = *other;
    package_ = "MZ\x90\x00 installer bytes " + std::string(5000, 'x');
    // The helper signs this file on disk, so these bytes are the ones the tests later verify.
    test::write_text_file(dir_ / "package.exe", package_);
  }

  // A null key means the release key. On failure a non-fatal test failure is recorded and an empty
  // string is returned.
  std::string sign(const std::string& comment, bool legacy,
                   const test::MinisignKey* key = nullptr) {
    auto signature =
        test::sign_with_minisign(key ? *key : key_, dir_ / "package.exe", comment, legacy);
    EXPECT_TRUE(signature.has_value());
    return signature.value_or("");
  }

  // By default no version is required, and 0.1.6 is the version checked against.
  Result<void> verify(const std::string& bytes, const std::string& signature,
                      bool require_version = false, const std::string& version = "0.1.6") {
    return verify_update_signature(as_bytes(bytes), signature, key_.pubkey_b64, version,
                                   require_version);
  }

  test::TempDir dir_;
  test::MinisignKey key_, other_key_;
  std::string package_;
};

TEST_F(UpdateSignatureTest, AcceptsPrehashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    const std::string signature = sign("timestamp:1700000000\tfile:package.exe", legacy);
    // The second line of the decoded signature file is base64 of the signature blob, whose first
    // two bytes name the mode: "ED" for prehashed, "Ed" for legacy.
    const std::string algorithm = decode(line_of(decode(signature), 1)).substr(0, 2);
    EXPECT_EQ(algorithm, legacy ? "Ed" : "ED");
    auto result = verify(package_, signature);
    EXPECT_TRUE(result.has_value()) << (legacy ? "legacy: " : "prehashed: ") << result.error();
  }
}

TEST_F(UpdateSignatureTest, RefusesAnotherKeyAndChangedBytes) {
  for (bool legacy : {false, true}) {
    EXPECT_FALSE(verify(package_, sign("c", legacy, &other_key_)).has_value());
    const std::string signature = sign("c", legacy);
    // Flips the lowest bit of the first, middle and last byte in turn.
    for (std::size_t at : {std::size_t{0}, package_.size() / 2, package_.size() - 1}) {
      std::string changed = package_;
      changed[at] = static_cast<char>(changed[at] ^ 0x01);
      EXPECT_FALSE(verify(changed, signature).has_value()) << "byte " << at;
    }
    EXPECT_FALSE(verify(package_ + "!", signature).has_value());
    EXPECT_FALSE(verify("", signature).has_value());
  }
}

TEST_F(UpdateSignatureTest, RefusesAnEditedTrustedComment) {
  const std::string file = decode(sign("timestamp:1700000000\tfile:package.exe", false));
  const std::string edited = [&] {
    std::string text = file;
    const std::size_t at = text.find("timestamp:1700000000");
    // 20 is the length of "timestamp:1700000000", so the swap keeps the layout and changes only
    // the trusted comment, which the global signature covers.
    text.replace(at, 20, "timestamp:1800000000");
    return text;
  }();
  ASSERT_NE(edited, file);
  // The unedited file still verifies after re-encoding, so the refusal below comes from the edit
  // alone.
  EXPECT_TRUE(verify(package_, base64_of(file)).has_value());
  EXPECT_FALSE(verify(package_, base64_of(edited)).has_value());
}

TEST_F(UpdateSignatureTest, RefusesUnreadableKeyAndSignatureTexts) {
  const std::string good = sign("c", false);
  const std::string file = decode(good);
  // These are an empty text, text that is not base64, a file with only the untrusted comment, one
  // cut off before its trusted comment, and one with four characters cut out ten characters into
  // the signature line.
  const std::vector<std::string> bad_signatures = {
      "",
      "not base64 at all!",
      base64_of("untrusted comment: x\n"),
      base64_of(file.substr(0, file.rfind("trusted comment:"))),
      base64_of(file.substr(0, file.find('\n') + 10) + file.substr(file.find('\n') + 10 + 4)),
  };
  for (const auto& signature : bad_signatures) {
    EXPECT_FALSE(verify(package_, signature).has_value()) << decode(signature);
  }
  const std::string key_file = test::read_text_file(key_.public_file);
  // These are an empty key, non-base64 text, the key file's comment line alone, and the key file
  // with its last eight characters dropped.
  for (const std::string& pubkey :
       {std::string(), std::string("%%%"), base64_of(key_file.substr(0, key_file.find('\n'))),
        base64_of(key_file.substr(0, key_file.size() - 8) + "\n")}) {
    EXPECT_FALSE(
        verify_update_signature(as_bytes(package_), good, pubkey, "0.1.6", false).has_value());
  }
}

TEST_F(UpdateSignatureTest, RequiredVersionMustBeNamedInTheTrustedComment) {
  // A version: field and a version inside a file name both satisfy the requirement.
  EXPECT_TRUE(verify(package_, sign("timestamp:1\tversion:0.1.6", false), true).has_value());
  EXPECT_TRUE(verify(package_, sign("app_0.1.6_x64-setup.exe", false), true).has_value());
  auto refused = verify(package_, sign("timestamp:1\tfile:package.exe", false), true);
  EXPECT_FALSE(refused.has_value());
  // Not required: any trusted comment will do.
  EXPECT_TRUE(verify(package_, sign("timestamp:1\tfile:package.exe", false), false).has_value());
}

TEST(TrustedCommentVersionTest, VersionMustStandAsAWholeWord) {
  // The cases show that one leading "v" is allowed but "x" or "vv" is not, and that a neighbouring
  // digit, "-" or "+" rejects the match, while "_", a tab or the end of the text accept it.
  const std::pair<const char*, bool> cases[] = {
      {"0.1.6", true},       {"version:0.1.6", true},
      {"v0.1.6", true},      {"timestamp:1\tfile:app_0.1.6_x64-setup.exe\thashed", true},
      {"10.1.6", false},     {"0.1.60", false},
      {"0.1.6-beta", false}, {"0.1.6+build", false},
      {"x0.1.6", false},     {"vv0.1.6", false},
      {"", false},
  };
  for (const auto& [comment, named] : cases) {
    EXPECT_EQ(trusted_comment_names_version(comment, "0.1.6"), named) << '"' << comment << '"';
  }
}

// A typo in the compiled-in key would make every update fail without a
// trace, so the shipped key must be a well-formed minisign key whose
// identifier is the one its comment names.
TEST(ProductionUpdateKeyTest, IsAMinisignKeyWithTheIdentifierItsCommentNames) {
  ASSERT_GE(sodium_init(), 0);
  const std::string pubkey = production_deployment().updater_pubkey;
  EXPECT_EQ(pubkey.size(), 152u);
  auto key = parse_minisign_public_key(pubkey);
  ASSERT_TRUE(key.has_value()) << key.error();
  // The decoded key bytes must form a valid Ed25519 point, not just have the right length.
  EXPECT_EQ(crypto_core_ed25519_is_valid_point(key->key.data()), 1);

  std::string printed_id;  // as minisign prints it: the stored bytes reversed
  for (auto byte = key->key_id.rbegin(); byte != key->key_id.rend(); ++byte) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", *byte);
    printed_id += hex;
  }
  // The first line of the decoded key file is its untrusted comment, which must carry the
  // identifier in minisign's printed order.
  const std::string comment = line_of(decode(pubkey), 0);
  EXPECT_EQ(comment, "untrusted comment: minisign public key " + printed_id);
}

}  // namespace
}  // namespace orvek
