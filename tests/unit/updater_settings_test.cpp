/*
 * Checks how updater settings are read from a JSON object and how a bundle kind is read from a
 * marker string. parse_updater_settings returns a result that holds either the settings or an
 * error text. The tests check the values it reads, the defaults it fills in for absent keys, and
 * that it refuses objects of the wrong shape. The bundle-kind tests map a three-letter code after
 * kBundleMarkerPrefix to a BundleKind and refuse every other text. They also check that this Linux
 * build reports no kind while its executable still holds its marker as plain bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/updater/bundle_kind.h"
#include "platform/updater/update_settings.h"

namespace orvek {
namespace {

using nlohmann::json;

TEST(UpdaterSettingsTest, ReadsTheConfiguredObjectWithFlagsDefaultingToFalse) {
  const json object = {{"endpoints", {"https://tolvaorvek.com/downloads/veskel-latest.json"}},
                       {"pubkey", "dW50cnVzdGVk"},
                       {"windows", {{"installMode", "passive"}}}};
  auto settings = parse_updater_settings(object);
  // Streaming the error means a failed parse shows the parser's own message.
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(settings->endpoints,
            std::vector<std::string>{"https://tolvaorvek.com/downloads/veskel-latest.json"});
  EXPECT_EQ(settings->pubkey, "dW50cnVzdGVk");
  EXPECT_EQ(settings->install_mode, InstallMode::passive);
  // When installerArgs and all five flag keys are absent, the list comes back empty and every flag
  // false.
  EXPECT_TRUE(settings->installer_args.empty());
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
  EXPECT_FALSE(settings->require_signed_version);
  EXPECT_FALSE(settings->allow_downgrades);
}

TEST(UpdaterSettingsTest, ReadsEveryModeArgumentAndFlag) {
  const std::pair<const char*, InstallMode> modes[] = {{"passive", InstallMode::passive},
                                                       {"quiet", InstallMode::quiet},
                                                       {"basicUi", InstallMode::basic_ui}};
  // Only the installMode text changes between rounds, so streaming it names the failing mode.
  for (const auto& [text, mode] : modes) {
    const json object = {
        {"endpoints", json::array()},
        {"pubkey", ""},
        {"windows", {{"installMode", text}, {"installerArgs", {"/D=C:\\x", "-y"}}}},
        {"dangerousInsecureTransportProtocol", true},
        {"dangerousAcceptInvalidCerts", true},
        {"dangerousAcceptInvalidHostnames", true},
        {"requireSignedVersion", true},
        {"allowDowngrades", true}};
    auto settings = parse_updater_settings(object);
    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(settings->install_mode, mode) << text;
    EXPECT_EQ(settings->installer_args, (std::vector<std::string>{"/D=C:\\x", "-y"}));
    EXPECT_TRUE(settings->dangerous_insecure_transport_protocol &&
                settings->dangerous_accept_invalid_certs &&
                settings->dangerous_accept_invalid_hostnames && settings->require_signed_version &&
                settings->allow_downgrades);
  }
}

TEST(UpdaterSettingsTest, RefusesMalformedObjects) {
  const json good = {{"endpoints", {"https://a.test/u.json"}}, {"pubkey", "k"}};
  // These are a top-level array, an empty object, and an object that has a pubkey but no
  // endpoints.
  std::vector<json> bad = {json::array(), json::object(), {{"pubkey", "k"}}};
  // Each pair gives one key a wrong type or an unknown value: endpoints as a bare string, a number
  // inside endpoints, a numeric pubkey, windows as a string, the unknown mode "silent",
  // installerArgs as a string, and a flag given as the string "true" rather than a boolean.
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, json>>{{"endpoints", "https://a.test/u.json"},
                                                 {"endpoints", {1}},
                                                 {"pubkey", 5},
                                                 {"windows", "passive"},
                                                 {"windows", {{"installMode", "silent"}}},
                                                 {"windows", {{"installerArgs", "/S"}}},
                                                 {"allowDowngrades", "true"}}) {
    // Starting from the valid object each time means each object differs from it in exactly one
    // key, so that key alone must cause the refusal.
    json object = good;
    object[key] = value;
    bad.push_back(object);
  }
  for (const auto& object : bad) {
    EXPECT_FALSE(parse_updater_settings(object).has_value()) << object.dump();
  }
}

TEST(BundleKindTest, ReadsTheFiveCodesBehindOurPrefix) {
  const std::pair<const char*, BundleKind> codes[] = {{"DEB", BundleKind::deb},
                                                      {"RPM", BundleKind::rpm},
                                                      {"APP", BundleKind::appimage},
                                                      {"MSI", BundleKind::msi},
                                                      {"NSS", BundleKind::nsis}};
  for (const auto& [code, kind] : codes) {
    EXPECT_EQ(bundle_kind_from_marker(std::string(kBundleMarkerPrefix) + code), kind) << code;
  }
  EXPECT_EQ(bundle_kind_name(BundleKind::nsis), "nsis");
  EXPECT_EQ(bundle_kind_name(BundleKind::appimage), "appimage");
}

TEST(BundleKindTest, AnythingElseIsNoKind) {
  const std::string prefix(kBundleMarkerPrefix);
  // A lowercase code, an unknown code, a code one letter short, a code one letter long, another
  // literal and an empty string all give nullopt, so the code must match exactly in case and
  // length.
  for (const std::string& text : {prefix + "nss", prefix + "EXE", prefix + "NS", prefix + "NSSS",
                                  std::string("ORVEK-UPDATER-BUNDLE-KNXNSS"), std::string()}) {
    EXPECT_EQ(bundle_kind_from_marker(text), std::nullopt) << text;
  }
}

TEST(BundleKindTest, TheLinuxBuildCarriesNoKind) {
  // This binary's marker carries LNX, which is not one of the five kinds, so no kind is read even
  // though the target is named.
  EXPECT_EQ(read_bundle_kind(), std::nullopt);
  const PlatformIdentity platform = current_platform();
  EXPECT_EQ(platform.target(), "linux-x86_64");
  EXPECT_EQ(platform.kind, std::nullopt);
}

TEST(BundleKindTest, TheMarkerIsInTheExecutable) {
  // Packaging patches the marker in the file, so it must be there as text.
  const std::string self = "/proc/self/exe";
  // Reads the running test binary through /proc/self/exe in 64 KiB chunks until fread returns
  // zero.
  FILE* file = std::fopen(self.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string bytes;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, n);
  std::fclose(file);
  // The prefix followed by LNX has to appear in the raw bytes for packaging to find and patch it.
  EXPECT_NE(bytes.find(std::string(kBundleMarkerPrefix) + "LNX"), std::string::npos);
}

}  // namespace
}  // namespace orvek
