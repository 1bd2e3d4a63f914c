// The updater against a real HTTPS site on 127.0.0.1 whose certificate is
// issued by a test CA that only the request settings trust.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/updater/updater.h"
#include "temp_dir.h"
#include "update_fixtures.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Route on each test site that serves the manifest. settings() points the updater's single
// endpoint here.
constexpr const char* kManifestPath = "/downloads/veskel-latest.json";

// One signed package and its site are shared by all tests in the suite. Each test can start extra
// sites, such as plain HTTP ones or ones with other certificates, through start_site.
class UpdaterNetworkTest : public ::testing::Test {
 protected:
  // Runs once before the suite. If any step fails it returns early with ready still false, and
  // SetUp then fails every test with one message instead of crashing.
  static void SetUpTestSuite() {
    shared_ = std::make_unique<Shared>();
    // The package starts with the bytes that detect_package_kind reads as an NSIS installer, and
    // is 300 KiB long.
    if (!test::make_signed_package_site(*shared_, std::string("MZ\x90\x00", 4), 300 * 1024, 42,
                                        "timestamp:1\tfile:package.exe")) {
      return;
    }
    auto other = test::make_minisign_key(shared_->dir.path(), "other");
    if (!other) return;
    // Signs the same package file with a second key, so a download can check a valid signature
    // that does not match the configured public key. An empty result means signing failed.
    shared_->foreign_signature =
        test::sign_with_minisign(*other, shared_->package_file, "timestamp:1").value_or("");
    shared_->ready = !shared_->foreign_signature.empty();
  }
  static void TearDownTestSuite() { shared_.reset(); }

  // Runs before each test. clear_requests makes requests() list only this test's traffic.
  // /package.exe is set again so every test finds the package there.
  void SetUp() override {
    ASSERT_TRUE(shared_ && shared_->ready) << "test certificates or keys could not be made";
    site_ = shared_->site.get();
    site_->clear_requests();
    site_->set_route("/package.exe", test::SiteRoute::from_file(shared_->package_file));
  }

  // Starts another site in a fresh folder. The folder is kept in site_folders_ so it lives until
  // the fixture is destroyed, after the test's local site pointer has gone.
  std::unique_ptr<test::UpdateTestSite> start_site(const fs::path& cert, const fs::path& key) {
    auto folder = std::make_unique<test::TempDir>();
    auto site = std::make_unique<test::UpdateTestSite>(folder->path(), cert, key);
    site_folders_.push_back(std::move(folder));
    return site;
  }

  // One endpoint, the site's manifest URL, and the suite key's public half. The dangerous_*
  // switches are left at their defaults.
  UpdaterSettings settings(const test::UpdateTestSite& site) const {
    UpdaterSettings s;
    s.endpoints = {site.url(kManifestPath)};
    s.pubkey = shared_->key.pubkey_b64;
    return s;
  }

  // The current version 0.1.5 is the baseline that manifests are compared against.
  UpdaterAdditions additions() const {
    UpdaterAdditions a;
    a.app_name = "Tolva ORVEK Veskel";
    a.current_version = "0.1.5";
    a.process_args = {"/opt/veskel/veskel"};
    // Only the test CA is trusted, which the tests confirm by resetting this field.
    a.request.ca_bundle = shared_->certs.ca;
    // With bundle kind nsis, the updater looks first for the windows-x86_64-nsis entry, the
    // default key of manifest().
    a.platform = PlatformIdentity{"windows", "x86_64", BundleKind::nsis};
    return a;
  }

  // Every manifest carries the suite package's valid signature, whatever the url. Tests that need
  // another signature replace it in the returned JSON.
  json manifest(const std::string& version, const std::string& url,
                const std::string& key = "windows-x86_64-nsis") const {
    return {{"version", version},
            {"notes", "Faster start"},
            {"pub_date", "2024-05-01T10:00:00Z"},
            {"platforms", {{key, {{"url", url}, {"signature", shared_->signature}}}}}};
  }

  // Serves the manifest on site, or on the shared site when none is given.
  void serve_manifest(const json& document, test::UpdateTestSite* site = nullptr) {
    (site ? site : site_)->set_route(kManifestPath, test::SiteRoute::text(document.dump()));
  }

  // Builds an updater and checks once. A build failure is returned with a "build: " prefix so it
  // differs from a check failure.
  Result<std::optional<AvailableUpdate>> check(const UpdaterSettings& s,
                                               const UpdaterAdditions& a) {
    auto updater = build_updater(s, a);
    if (!updater) return fail("build: " + updater.error());
    return check_for_update(*updater);
  }

  Result<std::optional<AvailableUpdate>> check() { return check(settings(*site_), additions()); }

  // Extends the shared package site with the foreign signature and the flag SetUp checks.
  struct Shared : test::SignedPackageSite {
    std::string foreign_signature;  // by another key
    bool ready = false;
  };
  static std::unique_ptr<Shared> shared_;
  std::vector<std::unique_ptr<test::TempDir>> site_folders_;
  test::UpdateTestSite* site_ = nullptr;
};

// Static member storage. It is filled in SetUpTestSuite and reset in TearDownTestSuite.
std::unique_ptr<UpdaterNetworkTest::Shared> UpdaterNetworkTest::shared_;

TEST_F(UpdaterNetworkTest, NoContentMeansNoUpdate) {
  // Status 204 with an empty body.
  site_->set_route(kManifestPath, test::SiteRoute::text("", 204));
  auto result = check();
  ASSERT_TRUE(result.has_value()) << result.error();
  // The check succeeds but holds no update, so 204 is not an error. fetch_update_core, which needs
  // an update, yields nothing.
  EXPECT_FALSE(result->has_value());
  EXPECT_FALSE(fetch_update_core(settings(*site_), additions()).has_value());
}

TEST_F(UpdaterNetworkTest, SameOrOlderVersionIsNothing) {
  // With current version 0.1.5, an equal version with or without a leading v, an older one, and a
  // pre-release of the same version must all give no update.
  for (const char* version : {"0.1.5", "v0.1.5", "0.1.4", "0.1.5-rc.1"}) {
    serve_manifest(manifest(version, site_->url("/package.exe")));
    auto result = check();
    ASSERT_TRUE(result.has_value()) << version << ": " << result.error();
    EXPECT_FALSE(result->has_value()) << version;
  }
}

// The manifest says v0.1.6 but the update reports 0.1.6, so the leading v is removed. target is
// the plain platform name, not the nsis key the entry was found under.
TEST_F(UpdaterNetworkTest, NewerVersionIsDownloadedAndVerified) {
  serve_manifest(manifest("v0.1.6", site_->url("/package.exe")));
  auto result = check();
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  const AvailableUpdate& update = **result;
  EXPECT_EQ(update.version, "0.1.6");
  EXPECT_EQ(update.current_version, "0.1.5");
  EXPECT_EQ(update.target, "windows-x86_64");
  EXPECT_EQ(update.download_url, site_->url("/package.exe"));
  EXPECT_EQ(update.notes, "Faster start");

  // The progress callback gets each chunk's size and the announced length. The finish callback
  // runs once the body is complete.
  std::size_t received = 0;
  std::optional<std::uint64_t> total;
  bool finished = false;
  auto bytes = download_update(
      update,
      [&](std::size_t chunk, std::optional<std::uint64_t> length) {
        received += chunk;
        total = length;
      },
      [&] { finished = true; });
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), shared_->package);
  // The chunk sizes add up to the package size, and the announced total equals it too.
  EXPECT_EQ(received, shared_->package.size());
  EXPECT_EQ(total, shared_->package.size());
  EXPECT_TRUE(finished);

  const auto requests = site_->requests();
  // Exactly two requests are made, the manifest and then the package, each with its own Accept
  // value. User-Agent carries the current version.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], kManifestPath);
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "orvek-prep-desktop/0.1.5");
  EXPECT_EQ(requests[1]["path"], "/package.exe");
  EXPECT_EQ(requests[1]["headers"]["Accept"], "application/octet-stream");
}

TEST_F(UpdaterNetworkTest, FetchCoreYieldsTheUpdateAndItsBytes) {
  // The manifest only has the plain windows-x86_64 key, so it is used as the fallback for the nsis
  // bundle kind. The result pairs the update with its bytes.
  serve_manifest(manifest("0.2.0", site_->url("/package.exe"), "windows-x86_64"));
  auto fetched = fetch_update_core(settings(*site_), additions());
  ASSERT_TRUE(fetched.has_value());
  EXPECT_EQ(fetched->first.version, "0.2.0");
  EXPECT_EQ(fetched->second.size(), shared_->package.size());
}

TEST_F(UpdaterNetworkTest, RegisteredHeadersReplaceTheDefaults) {
  serve_manifest(manifest("0.1.6", site_->url("/package.exe")));
  UpdaterAdditions a = additions();
  // A header given in lowercase replaces the default Accept, and an extra header is added. Both
  // must reach the manifest request and the download.
  a.request.headers = {{"accept", "application/x-veskel"}, {"X-Channel", "beta"}};
  auto update = check(settings(*site_), a);
  ASSERT_TRUE(update.has_value() && update->has_value());
  ASSERT_TRUE(download_update(**update).has_value());
  for (const auto& request : site_->requests()) {
    EXPECT_EQ(request["headers"]["Accept"], "application/x-veskel");
    EXPECT_EQ(request["headers"]["X-Channel"], "beta");
  }
}

// Each route must make check() fail. Unlike 204, a 404 with an empty body is an error. An entry
// only for linux and a version that cannot be compared also count as errors.
TEST_F(UpdaterNetworkTest, BadManifestAnswersAreErrors) {
  const std::vector<test::SiteRoute> routes = {
      test::SiteRoute::text("oops", 500),
      test::SiteRoute::text("", 404),
      test::SiteRoute::text("<html>not json</html>"),
      test::SiteRoute::text(R"({"version": "0.1.6"})"),  // flat form without url and signature
      test::SiteRoute::text(manifest("0.1.4", site_->url("/package.exe"), "linux-x86_64").dump()),
      test::SiteRoute::text(manifest("latest", site_->url("/package.exe")).dump()),
  };
  for (const auto& route : routes) {
    site_->set_route(kManifestPath, route);
    auto result = check();
    EXPECT_FALSE(result.has_value()) << route.status << " " << route.body;
  }
}

TEST_F(UpdaterNetworkTest, DownloadErrors) {
  // This route serves the package file with a second argument of 1000, and its case expects the
  // error text "transfer closed".
  site_->set_route("/cut.exe", test::SiteRoute::from_file(shared_->package_file, 1000));
  struct Case {
    std::string path;
    std::string signature;
    std::string expected;  // a part of the error text
  };
  const Case cases[] = {
      {"/missing.exe", shared_->signature, "Download request failed with status: 404"},
      {"/cut.exe", shared_->signature, "transfer closed"},
      {"/package.exe", shared_->foreign_signature, "another key"},
  };
  for (const auto& c : cases) {
    json document = manifest("0.1.6", site_->url(c.path));
    document["platforms"]["windows-x86_64-nsis"]["signature"] = c.signature;
    serve_manifest(document);
    auto update = check();
    // The check itself succeeds in every case. The problems only show up during the download.
    ASSERT_TRUE(update.has_value() && update->has_value()) << c.path;
    auto bytes = download_update(**update);
    ASSERT_FALSE(bytes.has_value()) << c.path;
    EXPECT_NE(bytes.error().find(c.expected), std::string::npos) << bytes.error();
  }
}

// The untrusted site both serves the manifest and is the endpoint. Its certificate is self-signed,
// so the check fails with an error that mentions certificate.
TEST_F(UpdaterNetworkTest, CertificatesMustBeTrustedUnlessTheSettingsSayOtherwise) {
  auto untrusted = start_site(shared_->certs.self_signed_cert, shared_->certs.self_signed_key);
  ASSERT_TRUE(untrusted->running());
  serve_manifest(manifest("0.1.6", untrusted->url("/package.exe")), untrusted.get());
  UpdaterSettings s = settings(*untrusted);
  auto refused = check(s, additions());
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("certificate"), std::string::npos) << refused.error();
  // Our own site is refused too without the test CA.
  UpdaterAdditions system_roots = additions();
  // With no CA bundle only the system roots are trusted, so even the suite site, signed by the
  // test CA, is refused.
  system_roots.request.ca_bundle.reset();
  serve_manifest(manifest("0.1.6", site_->url("/package.exe")));
  EXPECT_FALSE(check(settings(*site_), system_roots).has_value());

  // With this switch the same self-signed endpoint is accepted and an update is found.
  s.dangerous_accept_invalid_certs = true;
  auto accepted = check(s, additions());
  ASSERT_TRUE(accepted.has_value()) << accepted.error();
  EXPECT_TRUE(accepted->has_value());
}

// The certificate here is issued for another host name. It is refused with a host name error
// unless dangerous_accept_invalid_hostnames is set.
TEST_F(UpdaterNetworkTest, HostNamesMustMatchUnlessTheSettingsSayOtherwise) {
  auto elsewhere = start_site(shared_->certs.wrong_host_cert, shared_->certs.wrong_host_key);
  ASSERT_TRUE(elsewhere->running());
  serve_manifest(manifest("0.1.6", elsewhere->url("/package.exe")), elsewhere.get());
  UpdaterSettings s = settings(*elsewhere);
  auto refused = check(s, additions());
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("host name"), std::string::npos) << refused.error();
  s.dangerous_accept_invalid_hostnames = true;
  auto accepted = check(s, additions());
  ASSERT_TRUE(accepted.has_value()) << accepted.error();
  EXPECT_TRUE(accepted->has_value());
}

TEST_F(UpdaterNetworkTest, PlainHttpIsRefusedUnlessAllowed) {
  // Empty certificate and key paths give a site without TLS.
  auto plain = start_site({}, {});
  ASSERT_TRUE(plain->running());
  plain->set_route("/package.exe", test::SiteRoute::from_file(shared_->package_file));
  serve_manifest(manifest("0.1.6", plain->url("/package.exe")), plain.get());

  UpdaterSettings s = settings(*plain);
  // An http endpoint is refused while the updater is built, before any request is sent, as the
  // empty request list shows.
  auto refused = build_updater(s, additions());
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(plain->requests().empty());

  // An https manifest may not send the download to http either.
  serve_manifest(manifest("0.1.6", plain->url("/package.exe")));
  // The manifest comes over https but names the package on the plain site. The check passes, but
  // the download is refused without contacting that site.
  auto update = check();
  ASSERT_TRUE(update.has_value() && update->has_value());
  EXPECT_FALSE(download_update(**update).has_value());
  EXPECT_TRUE(plain->requests().empty());

  // With insecure transport allowed, both the http manifest and its http download go through.
  s.dangerous_insecure_transport_protocol = true;
  auto fetched = fetch_update_core(s, additions());
  ASSERT_TRUE(fetched.has_value());
  EXPECT_EQ(fetched->second.size(), shared_->package.size());
}

TEST_F(UpdaterNetworkTest, TheProductionLimitsAreOneMebibyteAndOneGibibyte) {
  // Default-constructed limits must be 1 MiB for a manifest and 1 GiB each for a package and for
  // the extracted archive.
  const UpdateLimits limits;
  EXPECT_EQ(limits.manifest_bytes, 1024u * 1024u);
  EXPECT_EQ(limits.package_bytes, 1024ull * 1024 * 1024);
  EXPECT_EQ(limits.extracted_bytes, 1024ull * 1024 * 1024);
}

TEST_F(UpdaterNetworkTest, ManifestsOverTheLimitEndTheCheck) {
  const std::uint64_t limit = UpdateLimits{}.manifest_bytes;
  // Three ways to exceed the limit: a body that never ends, a Content-Length one byte over, and
  // one of 2^40.
  const test::SiteRoute routes[] = {
      test::SiteRoute::endless_body(" "),  // whitespace the JSON reader would skip
      test::SiteRoute::claiming_length(limit + 1, "{}"),
      test::SiteRoute::claiming_length(std::uint64_t{1} << 40, "{}"),
  };
  for (const auto& route : routes) {
    site_->set_route(kManifestPath, route);
    auto result = check();
    ASSERT_FALSE(result.has_value());
    // All three must fail with the same size error, not a parse or transfer error.
    EXPECT_EQ(result.error(), body_too_large_text(limit)) << route.endless;
  }
  site_->set_route(kManifestPath, test::SiteRoute::endless_body(" "));
  // fetch_update_core stops at the same manifest limit.
  EXPECT_FALSE(fetch_update_core(settings(*site_), additions()).has_value());
}

// Each case sets the package limit through additions. The endless body begins with MZ. The
// exact-size file must pass, which shows the limit is inclusive, while size - 1 is refused.
TEST_F(UpdaterNetworkTest, PackagesOverTheLimitEndTheDownload) {
  const std::uint64_t size = shared_->package.size();
  struct Case {
    test::SiteRoute route;
    std::uint64_t limit;
    bool refused;
  };
  const Case cases[] = {
      {test::SiteRoute::endless_body("MZ"), 256 * 1024, true},
      {test::SiteRoute::from_file(shared_->package_file), size - 1, true},
      {test::SiteRoute::from_file(shared_->package_file), size, false},
      // Announced lengths are refused before any byte is taken in.
      {test::SiteRoute::claiming_length(UpdateLimits{}.package_bytes + 1),
       UpdateLimits{}.package_bytes, true},
      {test::SiteRoute::claiming_length(std::uint64_t{1} << 62), UpdateLimits{}.package_bytes,
       true},
  };
  for (const auto& c : cases) {
    site_->set_route("/bounded.exe", c.route);
    serve_manifest(manifest("0.1.6", site_->url("/bounded.exe")));
    UpdaterAdditions a = additions();
    // Only this check's download sees the lowered limit. The manifest is unaffected.
    a.limits.package_bytes = c.limit;
    auto update = check(settings(*site_), a);
    ASSERT_TRUE(update.has_value() && update->has_value()) << c.limit;
    std::uint64_t received = 0;
    auto bytes = download_update(
        **update, [&](std::size_t chunk, std::optional<std::uint64_t>) { received += chunk; });
    // Even when refused, the progress callback never sees more bytes than the limit.
    EXPECT_LE(received, c.limit);
    if (!c.refused) {
      EXPECT_TRUE(bytes.has_value()) << bytes.error();
      continue;
    }
    ASSERT_FALSE(bytes.has_value()) << c.limit;
    EXPECT_EQ(bytes.error(), body_too_large_text(c.limit));
    // When the route carries a content length, the refusal must come before any chunk reaches the
    // callback.
    if (c.route.content_length) {
      EXPECT_EQ(received, 0u);
    }
  }
}

// The plain site holds both a manifest and the package, so a redirect that was followed would
// succeed.
TEST_F(UpdaterNetworkTest, RedirectsToPlainHttpAreRefused) {
  auto plain = start_site({}, {});
  ASSERT_TRUE(plain->running());
  plain->set_route("/package.exe", test::SiteRoute::from_file(shared_->package_file));
  serve_manifest(manifest("0.1.6", plain->url("/package.exe")), plain.get());

  // The manifest route redirects to http. The check fails, and the wait confirms the shared site
  // did get the request, so the refusal came at the redirect.
  site_->set_route(kManifestPath, test::SiteRoute::redirect_to(plain->url(kManifestPath)));
  EXPECT_FALSE(check().has_value());
  EXPECT_TRUE(site_->wait_for_request(kManifestPath, std::chrono::seconds(5)));

  // The download URL on the https site redirects to http. The check passes, the download fails,
  // and the plain site receives nothing.
  site_->set_route("/moved.exe", test::SiteRoute::redirect_to(plain->url("/package.exe")));
  serve_manifest(manifest("0.1.6", site_->url("/moved.exe")));
  auto update = check();
  ASSERT_TRUE(update.has_value() && update->has_value()) << update.error();
  EXPECT_FALSE(download_update(**update).has_value());
  EXPECT_TRUE(site_->wait_for_request("/moved.exe", std::chrono::seconds(5)));
  EXPECT_TRUE(plain->requests().empty());

  // The same redirect within https is followed.
  site_->set_route("/moved.exe", test::SiteRoute::redirect_to(site_->url("/package.exe")));
  // The same update object is downloaded again after the route changed, now to an https redirect.
  // The download URL is fetched anew each time, and this time it succeeds.
  auto followed = download_update(**update);
  ASSERT_TRUE(followed.has_value()) << followed.error();
  EXPECT_EQ(followed->size(), shared_->package.size());
}

// The manifest comes from the trusted site, but the package is on the self-signed one, so the
// certificate check must also hold for downloads.
TEST_F(UpdaterNetworkTest, AnUntrustedCertificateEndsTheDownload) {
  auto untrusted = start_site(shared_->certs.self_signed_cert, shared_->certs.self_signed_key);
  ASSERT_TRUE(untrusted->running());
  untrusted->set_route("/package.exe", test::SiteRoute::from_file(shared_->package_file));
  serve_manifest(manifest("0.1.6", untrusted->url("/package.exe")));
  auto update = check();
  ASSERT_TRUE(update.has_value() && update->has_value()) << update.error();
  auto bytes = download_update(**update);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_NE(bytes.error().find("certificate"), std::string::npos) << bytes.error();
  // The untrusted site saw a TLS handshake it refused.
  EXPECT_TRUE(untrusted->wait_for_refused_handshake(std::chrono::seconds(5)));
  // A zero wait just checks that no request for the package ever got through.
  EXPECT_FALSE(untrusted->wait_for_request("/package.exe", std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace orvek
