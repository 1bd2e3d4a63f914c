/*
 * Performs one HTTP GET through libcurl's easy interface and streams the body to the caller's
 * callbacks. http_get checks the scheme, builds the header list, configures the handle and runs
 * the transfer. write_body gets each body piece through a Transfer record shared with http_get,
 * which holds the request, the byte count and the failure flags. After the transfer, those flags
 * take precedence over libcurl's own result code when the error is chosen.
 */
#include "platform/updater/http_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <mutex>

namespace orvek {

namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// Every libcurl use in this file goes through here, so the global set-up runs at most once even if
// the embedding program never called init_http_client.
void init_curl_once() { init_http_client(); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// State shared by http_get and write_body for one transfer; received never exceeds
// request->max_body_bytes, because bytes are counted only after exceeds_bound lets them through.
struct Transfer {
  const HttpGet* request = nullptr;
  CURL* handle = nullptr;
  bool started = false;
  bool success_status = false;
  bool callback_failed = false;
  bool too_large = false;
  std::uint64_t received = 0;
};

// Returning a short count from the write callback makes libcurl end the
// transfer.
bool exceeds_bound(Transfer& transfer, std::uint64_t length) {
  // The subtraction cannot wrap since received stays at most the bound; e.g. bound 100 with 60
  // received lets a 40-byte piece through and stops a 41-byte one.
  if (length <= transfer.request->max_body_bytes - transfer.received) return false;
  transfer.too_large = true;
  return true;
}

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  try {
    // Status and Content-Length are read on the first body piece, once the answer's headers are
    // known; a Content-Length over the bound ends the transfer before on_start runs.
    if (!transfer.started) {
      transfer.started = true;
      long status = 0;
      curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
      transfer.success_status = status >= 200 && status <= 299;
      curl_off_t content_length = -1;
      curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &content_length);
      if (content_length >= 0 &&
          exceeds_bound(transfer, static_cast<std::uint64_t>(content_length)))
        return 0;
      // The callbacks fire only for 2xx answers, but the bytes of every answer count against the
      // bound.
      if (transfer.success_status && transfer.request->on_start) {
        transfer.request->on_start(
            content_length >= 0 ? std::optional<std::uint64_t>(content_length) : std::nullopt);
      }
    }
    if (exceeds_bound(transfer, length)) return 0;
    transfer.received += length;
    if (transfer.success_status && transfer.request->on_chunk) {
      transfer.request->on_chunk(std::string_view(data, length));
    }
    return length;
  } catch (...) {  // nothing may unwind through libcurl
    // An exception from a callback becomes a flag that http_get reports, and returning 0 stops
    // libcurl.
    transfer.callback_failed = true;
    return 0;
  }
}

Result<std::unique_ptr<curl_slist, SlistDeleter>> build_header_list(const HttpGet& request) {
  std::unique_ptr<curl_slist, SlistDeleter> list;
  // Once the list is non-empty, curl_slist_append returns the same head pointer, so releasing
  // first keeps reset from freeing the list it just got back; on failure the old list stays owned
  // and is freed on return.
  const auto append = [&](const std::string& name, const std::string& value) {
    const std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
  };
  // Settings headers go first; a default is dropped when the settings carry the same name in any
  // letter case, so "accept" in the settings suppresses a default "Accept".
  if (request.settings != nullptr) {
    for (const auto& [name, value] : request.settings->headers) {
      if (!append(name, value)) return fail("out of memory for request headers");
    }
  }
  for (const auto& [name, value] : request.default_headers) {
    if (request.settings != nullptr && has_header(request.settings->headers, name)) continue;
    if (!append(name, value)) return fail("out of memory for request headers");
  }
  return list;
}

}  // namespace

void init_http_client() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equals_ignoring_case(header.first, name)) return true;
  }
  return false;
}

// The URL goes through libcurl's own parser, so the scheme judged here is the one libcurl reads
// from this URL.
Result<void> check_transport_scheme(std::string_view url, const TransportPolicy& policy) {
  init_curl_once();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return fail("out of memory parsing a URL");
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return fail("invalid URL: " + text);
  }
  char* raw_scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw_scheme, 0) != CURLUE_OK) {
    return fail("URL without a scheme: " + text);
  }
  const std::unique_ptr<char, CurlTextDeleter> scheme(raw_scheme);
  const std::string_view name(scheme.get());
  if (name == "https") return {};
  if (name == "http") {
    if (policy.allow_insecure_transport) return {};
    return fail("insecure transport protocol refused: " + text);
  }
  return fail("unsupported URL scheme: " + text);
}

std::string body_too_large_text(std::uint64_t max_body_bytes) {
  return "the answer is larger than " + std::to_string(max_body_bytes) + " bytes";
}

Result<long> http_get(const HttpGet& request) {
  if (auto ok = check_transport_scheme(request.url, request.policy); !ok) return fail(ok.error());
  init_curl_once();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return fail("could not create an HTTP client");
  auto headers = build_header_list(request);
  if (!headers) return fail(headers.error());

  Transfer transfer;
  transfer.request = &request;
  transfer.handle = handle.get();
  // libcurl writes into this buffer during curl_easy_perform, so it must live until the transfer
  // ends.
  char error_text[CURL_ERROR_SIZE] = {};
  // The same list also binds redirects, so a followed Location cannot switch to http when the
  // policy forbids plain transport.
  const char* protocols = request.policy.allow_insecure_transport ? "http,https" : "https";

  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->get());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, request.policy.accept_invalid_certs ? 0L : 1L);
  // Level 2 requires the certificate to name the host; 0 skips the name check.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, request.policy.accept_invalid_hostnames ? 0L : 2L);
  // Held in a local that lives until the function returns, so the pointer handed to libcurl stays
  // valid through the transfer.
  std::string ca_bundle;
  if (request.settings != nullptr && request.settings->ca_bundle) {
    ca_bundle = request.settings->ca_bundle->string();
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  // libcurl refuses a Content-Length above the bound as soon as it reads it.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::uint64_t>(
                       request.max_body_bytes, std::numeric_limits<curl_off_t>::max())));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(h);
  // A callback failure or the bound also make curl_easy_perform fail, so the flags are checked
  // first to report the real reason.
  if (transfer.callback_failed) return fail("the response body could not be stored");
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return fail(body_too_large_text(request.max_body_bytes));
  }
  if (code != CURLE_OK) {
    // libcurl's detailed text is used when it wrote one; otherwise the generic text for the code
    // is used.
    return fail(std::string("HTTP request failed: ") +
                (error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace orvek
