// One HTTP GET on the calling thread (libcurl easy interface), with the
// transport rules of the updater.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvek {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Per-request settings the embedding program may add.
struct RequestSettings {
  HttpHeaders headers;
  // Trust only the certificates in this PEM file instead of the system's
  // roots (tests use it to trust their own CA).
  std::optional<std::filesystem::path> ca_bundle;
};

struct TransportPolicy {
  bool allow_insecure_transport = false;  // plain http allowed
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

struct HttpGet {
  std::string url;
  // Sent unless the settings carry a header of the same name.
  HttpHeaders default_headers;
  std::string user_agent;
  const RequestSettings* settings = nullptr;
  TransportPolicy policy;
  // Called with the Content-Length (when the server sent one) before the
  // first body chunk of a 2xx answer.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // Body chunks of a 2xx answer; bodies of other answers are dropped.
  std::function<void(std::string_view chunk)> on_chunk;
  // The most body bytes taken from any answer. A Content-Length above it
  // ends the request before on_start; a body that grows past it ends the
  // request before the chunk that would cross it reaches on_chunk.
  std::uint64_t max_body_bytes = 0;
};

// The error text of an answer larger than `max_body_bytes`.
std::string body_too_large_text(std::uint64_t max_body_bytes);

// The final status once the whole body has arrived; transport failures,
// interrupted bodies and bodies over the bound are errors.
Result<long> http_get(const HttpGet& request);

// Sets the HTTP client's libraries up. Call once on the main thread before
// other threads start: their set-up and clean-up are not thread-safe.
void init_http_client();

// Fails unless the URL is https (or http when the policy allows it).
Result<void> check_transport_scheme(std::string_view url, const TransportPolicy& policy);

bool has_header(const HttpHeaders& headers, std::string_view name);

}  // namespace orvek
