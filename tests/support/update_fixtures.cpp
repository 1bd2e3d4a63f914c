/*
 * Builds the real-tool fixtures for updater tests: openssl makes a CA and certificates, minisign
 * makes a key and signs files, and a python site started as a child process serves routes on
 * 127.0.0.1. The site and this code share two files: set_route rewrites the routes JSON that the
 * server reads, and the server appends one JSON line per request or refused handshake to a log
 * that requests and the wait methods read back. The child reports its port as the first line on
 * its standard output. make_signed_package_site runs the steps in the order they depend on each
 * other: certificates and key, package, signature, then site and route.
 */
#include "update_fixtures.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

// posix_spawnp takes the environment explicitly; passing this process's own lets the child find
// python3 and whatever else the test run sets.
extern char** environ;

namespace orvek::test {

namespace fs = std::filesystem;

namespace {

// openssl's output is discarded; a failure is recorded as a non-fatal test failure naming the
// arguments, and false lets callers stop at the first failing step.
bool openssl(const std::string& arguments) {
  const int status = run_shell("openssl " + arguments + " >/dev/null 2>&1");
  EXPECT_EQ(status, 0) << "openssl " << arguments;
  return status == 0;
}

// A P-256 key and a certificate signed by the CA for the given SAN.
bool issue(const fs::path& folder, const std::string& name, const std::string& san,
           const TestCertificates& certs) {
  // The extension file gives the issued certificate its subject alternative names and the
  // serverAuth usage; x509 -req copies them in through -extfile.
  const fs::path ext = folder / (name + ".ext");
  write_text_file(ext, "subjectAltName=" + san + "\nextendedKeyUsage=serverAuth\n");
  // Quotes each path so folders with spaces or quotes survive the shell.
  const auto q = [](const fs::path& p) { return shell_quote(p.string()); };
  // A new key and a request carrying only a CN, then the CA signs it; this needs ca.key in
  // `folder`, so make_test_certificates must make the CA first.
  return openssl("req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
                 q(folder / (name + ".key")) + " -out " + q(folder / (name + ".csr")) +
                 " -subj /CN=" + name) &&
         openssl("x509 -req -in " + q(folder / (name + ".csr")) + " -CA " + q(certs.ca) +
                 " -CAkey " + q(folder / "ca.key") + " -CAcreateserial -days 2 -out " +
                 q(folder / (name + ".pem")) + " -extfile " + q(ext));
}

}  // namespace

// Each step stops at the first failure with nullopt; files made by earlier steps stay in `folder`.
std::optional<TestCertificates> make_test_certificates(const fs::path& folder) {
  TestCertificates certs;
  certs.ca = folder / "ca.pem";
  const auto q = [](const fs::path& p) { return shell_quote(p.string()); };
  // The CA is marked CA:TRUE and allowed to sign certificates, both critical, so verifiers accept
  // it as an issuer.
  if (!openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
               q(folder / "ca.key") + " -out " + q(certs.ca) +
               " -days 2 -subj '/CN=Orvek Test CA' -addext basicConstraints=critical,CA:TRUE"
               " -addext keyUsage=critical,keyCertSign,cRLSign")) {
    return std::nullopt;
  }
  if (!issue(folder, "server", "IP:127.0.0.1,DNS:localhost", certs) ||
      !issue(folder, "elsewhere", "DNS:elsewhere.test", certs)) {
    return std::nullopt;
  }
  certs.cert = folder / "server.pem";
  certs.key = folder / "server.key";
  certs.wrong_host_cert = folder / "elsewhere.pem";
  certs.wrong_host_key = folder / "elsewhere.key";
  certs.self_signed_cert = folder / "self.pem";
  certs.self_signed_key = folder / "self.key";
  // Same host name as the server certificate but signed by itself, so only the chain differs.
  if (!openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
               q(certs.self_signed_key) + " -out " + q(certs.self_signed_cert) +
               " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1")) {
    return std::nullopt;
  }
  return certs;
}

// -G generates, -W skips the password and -f overwrites an existing key; stdin from /dev/null
// keeps minisign from waiting for input.
std::optional<MinisignKey> make_minisign_key(const fs::path& folder, const std::string& name) {
  MinisignKey key{folder / (name + ".pub"), folder / (name + ".key"), {}};
  const int status =
      run_shell("minisign -G -W -f -p " + shell_quote(key.public_file.string()) + " -s " +
                shell_quote(key.secret_file.string()) + " </dev/null >/dev/null 2>&1");
  EXPECT_EQ(status, 0) << "minisign -G";
  if (status != 0) return std::nullopt;
  // The public key is kept as base64 of the whole public-key file.
  key.pubkey_b64 = base64_of(read_text_file(key.public_file));
  return key;
}

std::optional<std::string> sign_with_minisign(const MinisignKey& key, const fs::path& file,
                                              const std::string& trusted_comment, bool legacy) {
  // The signature goes next to the file with ".minisig" appended; any earlier one is removed
  // first.
  const fs::path signature = file.string() + ".minisig";
  std::error_code ignored;
  fs::remove(signature, ignored);
  // -l switches to the legacy signature; -t sets the trusted comment, quoted like the paths.
  const int status =
      run_shell("minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
                shell_quote(key.secret_file.string()) + " -m " + shell_quote(file.string()) +
                " -x " + shell_quote(signature.string()) + " -t " + shell_quote(trusted_comment) +
                " </dev/null >/dev/null 2>&1");
  EXPECT_EQ(status, 0) << "minisign -S";
  if (status != 0) return std::nullopt;
  return base64_of(read_text_file(signature));
}

UpdateTestSite::UpdateTestSite(const fs::path& folder, const fs::path& cert, const fs::path& key)
    : routes_file_(folder / "routes.json"),
      log_file_(folder / "requests.log"),
      tls_(!cert.empty()) {
  // Both files exist, the routes as an empty object, before the server starts reading them.
  write_text_file(routes_file_, "{}");
  write_text_file(log_file_, "");
  int out[2];
  // Without a pipe no child starts; pid_ stays -1 and port_ 0, so running() is false.
  if (pipe(out) != 0) return;
  const std::string script = std::string(ORVEK_SOURCE_DIR) + "/tests/support/update_test_site.py";
  std::vector<std::string> args = {
      "python3",          script,       "--routes", routes_file_.string(), "--log",
      log_file_.string(), "--lifetime", "300"};
  if (tls_) {
    args.insert(args.end(), {"--cert", cert.string(), "--key", key.string()});
  } else {
    args.emplace_back("--plain");
  }
  // argv points into the strings of `args`, which outlive the spawn; the list ends with a null
  // pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child's standard output becomes the pipe's write end, and the child closes its copy of the
  // read end.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end at once, so the read below sees end of file if the child exits
  // without printing a line, instead of blocking forever.
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // atoi gives 0 for an empty or non-numeric line, which running() reports as not running.
  port_ = std::atoi(line.c_str());
}

UpdateTestSite::~UpdateTestSite() {
  // Only a spawned child is signalled; waitpid then reaps it so no zombie remains.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string UpdateTestSite::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void UpdateTestSite::set_route(const std::string& path, const SiteRoute& route) {
  // Every route lives in routes_ and the whole object is rewritten on each call, so earlier routes
  // stay and setting the same path again replaces it. A file wins over the body.
  nlohmann::json route_entry = {{"status", route.status}, {"headers", route.headers}};
  if (route.file) {
    route_entry["file"] = route.file->string();
  } else {
    route_entry["body"] = route.body;
  }
  // Optional keys are written only when set, so the server sees them missing otherwise.
  if (route.cut_after) route_entry["cut_after"] = *route.cut_after;
  if (route.content_length) route_entry["content_length"] = *route.content_length;
  if (route.endless) route_entry["endless"] = true;
  routes_[path] = route_entry;
  // Written whole and renamed, so the server never reads half a file.
  const fs::path staged = routes_file_.string() + ".new";
  write_text_file(staged, routes_.dump());
  fs::rename(staged, routes_file_);
}

// Truncates the log so later waits only see what comes after.
void UpdateTestSite::clear_requests() { write_text_file(log_file_, ""); }

std::vector<nlohmann::json> UpdateTestSite::requests() const {
  std::vector<nlohmann::json> out;
  std::istringstream lines(read_text_file(log_file_));
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions turns a malformed or half-written line into a discarded value
    // instead of throwing; wait_for_log_entry skips those with is_object.
    if (!line.empty()) out.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return out;
}

// Polls the whole log every 10 ms. The log is checked before the deadline, so a zero timeout still
// reads it once.
bool UpdateTestSite::wait_for_log_entry(const std::function<bool(const nlohmann::json&)>& match,
                                        std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const auto& entry : requests()) {
      if (entry.is_object() && match(entry)) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool UpdateTestSite::wait_for_request(const std::string& path,
                                      std::chrono::milliseconds timeout) const {
  return wait_for_log_entry(
      [&](const nlohmann::json& entry) { return entry.value("path", "") == path; }, timeout);
}

bool UpdateTestSite::wait_for_refused_handshake(std::chrono::milliseconds timeout) const {
  return wait_for_log_entry(
      [](const nlohmann::json& entry) { return entry.value("refused_handshake", false); }, timeout);
}

bool make_signed_package_site(SignedPackageSite& out, const std::string& head,
                              std::size_t random_size, unsigned seed,
                              const std::string& trusted_comment) {
  // The CA, certificates and release key go in `dir`; the site gets `site_dir` for its routes and
  // log.
  auto certs = make_test_certificates(out.dir.path());
  auto key = make_minisign_key(out.dir.path(), "release");
  if (!certs || !key) return false;
  out.certs = *certs;
  out.key = *key;
  out.package_file = out.dir / "package.exe";
  // mt19937 with a fixed seed gives the same package on every run; each 32-bit draw keeps only its
  // low byte through the char cast. Example: head "MZ" with 1000 random bytes gives a 1002-byte
  // package.
  std::mt19937 random(seed);
  out.package = head;
  for (std::size_t i = 0; i < random_size; ++i) out.package += static_cast<char>(random());
  write_text_file(out.package_file, out.package);
  auto signature = sign_with_minisign(*key, out.package_file, trusted_comment);
  if (!signature) return false;
  out.signature = *signature;
  // The site serves with the CA-issued server certificate, so a client that trusts certs.ca
  // verifies 127.0.0.1.
  out.site = std::make_unique<UpdateTestSite>(out.site_dir.path(), certs->cert, certs->key);
  EXPECT_TRUE(out.site->running()) << "the update test site did not start";
  if (!out.site->running()) return false;
  out.site->set_route("/package.exe", SiteRoute::from_file(out.package_file));
  return true;
}

}  // namespace orvek::test
