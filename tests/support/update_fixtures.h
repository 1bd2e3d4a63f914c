// Real tools behind the updater tests: openssl for a test CA and server
// certificates, minisign for keys and signatures, and a local HTTPS site
// (update_test_site.py) on 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base64_text.h"
#include "file_contents.h"
#include "shell_command.h"
#include "temp_dir.h"

namespace orvek::test {

struct TestCertificates {
  std::filesystem::path ca;         // the CA the tests trust
  std::filesystem::path cert, key;  // 127.0.0.1 and localhost, issued by the CA
  std::filesystem::path wrong_host_cert, wrong_host_key;    // issued by the CA for another name
  std::filesystem::path self_signed_cert, self_signed_key;  // for 127.0.0.1, no CA
};

// Fails the calling test (and returns nothing) when openssl does.
std::optional<TestCertificates> make_test_certificates(const std::filesystem::path& folder);

struct MinisignKey {
  std::filesystem::path public_file, secret_file;
  std::string pubkey_b64;  // base64 of the public-key file, as the settings hold it
};

std::optional<MinisignKey> make_minisign_key(const std::filesystem::path& folder,
                                             const std::string& name);

// Signs `file` with minisign (prehashed, or legacy) and returns base64 of
// the signature file.
std::optional<std::string> sign_with_minisign(const MinisignKey& key,
                                              const std::filesystem::path& file,
                                              const std::string& trusted_comment,
                                              bool legacy = false);

struct SiteRoute {
  int status = 200;
  std::string body;
  std::optional<std::filesystem::path> file;
  std::map<std::string, std::string> headers;
  std::optional<std::size_t> cut_after;
  std::optional<std::uint64_t> content_length;  // announced instead of the body's
  bool endless = false;                         // the body, repeated until the client leaves

  static SiteRoute text(std::string body, int status = 200) {
    SiteRoute route;
    route.status = status;
    route.body = std::move(body);
    return route;
  }
  // Repeats `unit` for as long as the client reads.
  static SiteRoute endless_body(std::string unit) {
    SiteRoute route = text(std::move(unit));
    route.endless = true;
    return route;
  }
  // Announces `length` bytes, sends `body` and closes the connection.
  static SiteRoute claiming_length(std::uint64_t length, std::string body = "MZ") {
    SiteRoute route = text(std::move(body));
    route.content_length = length;
    return route;
  }
  static SiteRoute redirect_to(const std::string& location) {
    SiteRoute route = text("", 302);
    route.headers["Location"] = location;
    return route;
  }
  static SiteRoute from_file(std::filesystem::path file,
                             std::optional<std::size_t> cut_after = std::nullopt) {
    SiteRoute route;
    route.file = std::move(file);
    route.cut_after = cut_after;
    return route;
  }
};

class UpdateTestSite {
 public:
  // TLS with the given certificate; plain http when `cert` is empty.
  UpdateTestSite(const std::filesystem::path& folder, const std::filesystem::path& cert,
                 const std::filesystem::path& key);
  ~UpdateTestSite();
  UpdateTestSite(const UpdateTestSite&) = delete;
  UpdateTestSite& operator=(const UpdateTestSite&) = delete;

  bool running() const { return port_ != 0; }
  std::string url(const std::string& path) const;  // "https://127.0.0.1:PORT/path"
  void set_route(const std::string& path, const SiteRoute& route);
  // The requests seen so far, each {"path": ..., "headers": {...}}, and the
  // refused handshakes, each {"refused_handshake": true}.
  std::vector<nlohmann::json> requests() const;
  // Waits up to `timeout` for a request for `path` to reach the log.
  bool wait_for_request(const std::string& path, std::chrono::milliseconds timeout) const;
  // Waits up to `timeout` for a failed TLS handshake to reach the log.
  bool wait_for_refused_handshake(std::chrono::milliseconds timeout) const;
  void clear_requests();

 private:
  bool wait_for_log_entry(const std::function<bool(const nlohmann::json&)>& match,
                          std::chrono::milliseconds timeout) const;

  std::filesystem::path routes_file_, log_file_;
  nlohmann::json routes_ = nlohmann::json::object();
  bool tls_ = true;
  pid_t pid_ = -1;
  int port_ = 0;
};

// What the update suites share, made once per suite (the site's python
// starts slowly): a test CA with its certificates, a release key, a package
// of random bytes signed with it, and an HTTPS site serving the package at
// /package.exe.
struct SignedPackageSite {
  TempDir dir, site_dir;
  TestCertificates certs;
  MinisignKey key;
  std::filesystem::path package_file;
  std::string package;
  std::string signature;  // base64 of the package's signature file
  std::unique_ptr<UpdateTestSite> site;
};

// Fills `out` with a package of `head` and `random_size` bytes from a
// generator seeded with `seed`, signed with `trusted_comment`. False (with
// a failed test) when a tool fails or the site does not start.
bool make_signed_package_site(SignedPackageSite& out, const std::string& head,
                              std::size_t random_size, unsigned seed,
                              const std::string& trusted_comment);

}  // namespace orvek::test
