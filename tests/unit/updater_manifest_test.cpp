/*
 * Tests reading an update manifest from JSON, choosing the entry for one target, and filling the
 * placeholders of an endpoint URL. parse_update_manifest only checks and stores the document.
 * resolve_update_target then picks a platform entry for a target and an optional bundle kind. The
 * platforms form and the flat form with top-level url and signature are both covered. The helper
 * chains the two steps, so tests of choosing an entry get both parse and resolve errors through
 * one Result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/updater/update_manifest.h"

namespace orvek {
namespace {

// Resolves for the target windows-x86_64 with the bundle kind nsis unless told otherwise. A parse
// failure is returned with a "parse: " prefix, so it is told apart from a resolve failure.
Result<UpdatePlatformEntry> resolve(const std::string& json,
                                    std::optional<BundleKind> kind = BundleKind::nsis) {
  auto manifest = parse_update_manifest(json);
  if (!manifest) return fail("parse: " + manifest.error());
  return resolve_update_target(*manifest, "windows-x86_64", kind);
}

TEST(UpdateManifestTest, ReadsEveryField) {
  auto manifest = parse_update_manifest(R"({
    "version": "v0.1.6", "notes": "Fixes", "pub_date": "2024-05-01T10:20:30.5+02:00",
    "platforms": {"windows-x86_64": {"url": "https://a.test/p.exe", "signature": "c2ln"}}})");
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  // The version is stored exactly as written, leading v included. pub_date is kept as its original
  // text after it has been checked.
  EXPECT_EQ(manifest->version, "v0.1.6");
  EXPECT_EQ(manifest->notes, "Fixes");
  EXPECT_EQ(manifest->pub_date, "2024-05-01T10:20:30.5+02:00");
  ASSERT_TRUE(manifest->platforms.has_value());
  EXPECT_EQ(manifest->platforms->at("windows-x86_64").url, "https://a.test/p.exe");
}

// The entry named target-kind wins over the plain target. With no kind given, only the plain
// target is looked at.
TEST(UpdateManifestTest, PrefersTheKindSpecificEntry) {
  const std::string both = R"({"version": "0.1.6", "platforms": {
      "windows-x86_64": {"url": "https://a.test/plain", "signature": "s1"},
      "windows-x86_64-nsis": {"url": "https://a.test/nsis", "signature": "s2"},
      "windows-x86_64-msi": {"url": "https://a.test/msi", "signature": "s3"}}})";
  EXPECT_EQ(resolve(both)->url, "https://a.test/nsis");
  EXPECT_EQ(resolve(both, BundleKind::msi)->url, "https://a.test/msi");
  EXPECT_EQ(resolve(both, std::nullopt)->url, "https://a.test/plain");
}

TEST(UpdateManifestTest, UsesThePlainTargetWhenItIsTheOnlyEntry) {
  auto entry = resolve(R"({"version": "0.1.6", "platforms": {
      "windows-x86_64": {"url": "https://a.test/plain", "signature": "s1"}}})");
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(entry->url, "https://a.test/plain");
  EXPECT_EQ(entry->signature, "s1");
}

// A document with no platforms map but with top-level url and signature serves any target. Leaving
// out either field makes resolving fail.
TEST(UpdateManifestTest, FlatFormServesEveryTargetButNeedsUrlAndSignature) {
  auto entry = resolve(R"({"version": "0.1.6", "url": "https://a.test/flat", "signature": "s"})");
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(entry->url, "https://a.test/flat");
  EXPECT_FALSE(resolve(R"({"version": "0.1.6", "signature": "s"})").has_value());
  EXPECT_FALSE(resolve(R"({"version": "0.1.6", "url": "https://a.test/flat"})").has_value());
}

// Entries for other operating systems or architectures never match. The error text must name the
// wanted target.
TEST(UpdateManifestTest, NoEntryForThisTargetFails) {
  auto entry = resolve(R"({"version": "0.1.0", "platforms": {
      "linux-x86_64": {"url": "https://a.test/l", "signature": "s"},
      "windows-aarch64": {"url": "https://a.test/w", "signature": "s"}}})");
  ASSERT_FALSE(entry.has_value());
  EXPECT_NE(entry.error().find("windows-x86_64"), std::string::npos) << entry.error();
}

// Each document must fail at parse time: empty or truncated text, a non-object, a missing or
// non-string version, wrongly typed fields, a date that is not a date or has month 13, platforms
// as an array, an entry without a signature, and a non-string flat url.
TEST(UpdateManifestTest, RefusesDocumentsThatAreNoManifest) {
  for (const char* json : {
           "",
           "[]",
           "{",
           R"({"notes": "x"})",
           R"({"version": 6})",
           R"({"version": "0.1.6", "notes": 3})",
           R"({"version": "0.1.6", "pub_date": "yesterday"})",
           R"({"version": "0.1.6", "pub_date": "2024-13-01T00:00:00Z"})",
           R"({"version": "0.1.6", "platforms": []})",
           R"({"version": "0.1.6", "platforms": {"windows-x86_64": {"url": "u"}}})",
           R"({"version": "0.1.6", "url": 1, "signature": "s"})",
       }) {
    EXPECT_FALSE(parse_update_manifest(json).has_value()) << json;
  }
}

// All four dates must be accepted: lowercase t and z, nine fractional digits with a negative
// offset, and a space in place of the T.
TEST(UpdateManifestTest, AcceptsRfc3339Dates) {
  for (const char* date : {"2024-05-01T10:20:30Z", "2024-05-01t10:20:30z",
                           "2024-05-01T10:20:30.123456789-07:30", "2024-05-01 10:20:30+00:00"}) {
    const std::string json = std::string(R"({"version": "0.1.6", "pub_date": ")") + date + "\"}";
    EXPECT_TRUE(parse_update_manifest(json).has_value()) << date;
  }
}

// Values are in the order current_version, target, arch, bundle_type. A URL without placeholders
// is returned unchanged. Each {{name}} is replaced by its value.
TEST(EndpointPlaceholdersTest, FillsPlainAndPercentEncodedForms) {
  const EndpointValues values{"0.1.5", "windows-x86_64", "x86_64", "nsis"};
  EXPECT_EQ(fill_endpoint_placeholders("https://h.test/downloads/veskel-latest.json", values),
            "https://h.test/downloads/veskel-latest.json");
  EXPECT_EQ(fill_endpoint_placeholders(
                "https://h.test/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", values),
            "https://h.test/windows-x86_64/x86_64/0.1.5?b=nsis");
  // The percent-encoded braces %7B and %7D are replaced in either letter case, and encoded and
  // plain forms may be mixed in one URL.
  EXPECT_EQ(fill_endpoint_placeholders(
                "https://h.test/%7B%7Btarget%7D%7D/%7b%7bcurrent_version%7d%7d/{{target}}", values),
            "https://h.test/windows-x86_64/0.1.5/windows-x86_64");
}

}  // namespace
}  // namespace orvek
