#include "platform/shell/top_document.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvek::shell {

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

// "<document id> <address>": the id is hex and a serialised address has no
// blank, so the first blank splits them. The bridge global, its frozen id and
// location.href cannot be replaced by the page, and joining strings calls
// nothing the page could have replaced (String, JSON, toJSON).
const std::string_view kTopDocumentScript =
    "(function () {"
    " var bridge = window.__ORVEK_BRIDGE__;"
    " return (bridge ? bridge.documentId : \"\") + \" \" + location.href;"
    "})()";

std::optional<TopDocument> parse_top_document(std::string_view json) {
  auto value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  const auto blank = text.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  TopDocument document{text.substr(0, blank), text.substr(blank + 1)};
  if (document.address.empty()) return std::nullopt;
  return document;
}

std::string page_call_origin(std::string_view sender_document,
                             const std::optional<TopDocument>& on_screen) {
  if (!on_screen || sender_document.empty()) return {};
  if (on_screen->document_id != sender_document) return {};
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
