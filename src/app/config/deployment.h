// Where this build runs: the site's hosts and addresses, the updater's key
// and the program's timings. Compiled in; tests build the same program with
// their own values.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orvek {

struct Timings {
  std::chrono::milliseconds reveal_fallback{5000};
  std::chrono::milliseconds test_watch_interval{500};
  std::chrono::milliseconds update_test_poll{5000};
};

struct Deployment {
  std::string identifier;
  std::string site_host;      // the site, bare host
  std::string site_www_host;  // its www form
  std::string sign_in_host;   // the identity provider's sign-in pages
  std::string window_url;     // the edition's page
  std::string update_endpoint;
  std::string updater_pubkey;  // base64 of a minisign public-key file
  Timings timings;

  // The site's hosts, bare first.
  std::vector<std::string> site_hosts() const { return {site_host, site_www_host}; }
};

// The shipped build's values.
Deployment production_deployment();

}  // namespace orvek
