#include "platform/shell/top_document.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvek::shell {

namespace {

// How a document's global serialises an opaque origin.
constexpr std::string_view kOpaqueOrigin = "null";

}  // namespace

void CommittedAddress::load_requested() { pending_ = true; }

void CommittedAddress::load_started() { pending_ = true; }

void CommittedAddress::load_committed(std::string address) {
  pending_ = false;
  address_ = std::move(address);
}

void CommittedAddress::load_ended() { pending_ = false; }

void CommittedAddress::address_seen(std::string address) {
  // Before the first commit there is no document whose address could change.
  if (pending_ || !address_) return;
  address_ = std::move(address);
}

// "<document id> <origin> <address>": the id is hex, a serialised origin has
// no blank and neither has a serialised address, so the first two blanks split
// them. The bridge global, its frozen fields and location.href cannot be
// replaced by the page, and joining strings calls nothing the page could have
// replaced (String, JSON, toJSON).
const std::string_view kTopDocumentScript =
    "(function () {"
    " var bridge = window.__ORVEK_BRIDGE__;"
    " return (bridge ? bridge.documentId + \" \" + bridge.origin : \" \") + \" \" + location.href;"
    "})()";

std::optional<TopDocument> parse_top_document(std::string_view json) {
  auto value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  const auto first = text.find(' ');
  if (first == std::string::npos) return std::nullopt;
  const auto second = text.find(' ', first + 1);
  if (second == std::string::npos) return std::nullopt;
  TopDocument document{text.substr(0, first), text.substr(first + 1, second - first - 1),
                       text.substr(second + 1)};
  if (document.address.empty()) return std::nullopt;
  return document;
}

std::string page_call_origin(std::string_view sender_document,
                             const std::optional<TopDocument>& on_screen) {
  if (!on_screen || sender_document.empty()) return {};
  if (on_screen->document_id != sender_document) return {};
  if (on_screen->origin.empty() || on_screen->origin == kOpaqueOrigin) return {};
  return on_screen->address;
}

void credit_page_call(PageCallRequest request, std::string sender_document,
                      const TopFrameReader& read_top_frame,
                      std::function<void(PageCallRequest)> deliver) {
  struct Pending {
    PageCallRequest request;
    std::string sender;
    std::function<void(PageCallRequest)> deliver;
  };
  auto pending = std::make_shared<Pending>(
      Pending{std::move(request), std::move(sender_document), std::move(deliver)});
  read_top_frame(kTopDocumentScript, [pending](Result<std::string> json) {
    std::optional<TopDocument> on_screen;
    if (json) on_screen = parse_top_document(*json);
    pending->request.origin = page_call_origin(pending->sender, on_screen);
    pending->deliver(std::move(pending->request));
  });
}

}  // namespace orvek::shell
