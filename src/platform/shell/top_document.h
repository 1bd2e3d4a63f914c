// The document on screen in a web view's top frame, as a backend reports it:
// its address, kept from the engine's load events, and the origin a page call
// is credited with. Backends feed these pieces; the rules live here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/shell/window.h"

namespace orvek::shell {

// The address of the document committed in the top frame. An engine's own
// "current address" moves to a pending navigation's target (and to each of
// its redirects) before anything is on screen; this keeps the committed one.
class CommittedAddress {
 public:
  // The backend asked the engine to load an address itself.
  void load_requested();
  // A navigation of the top frame started (nothing committed yet).
  void load_started();
  // The new document is on screen at `address`.
  void load_committed(std::string address);
  // The load failed or finished; a failed one leaves the old document.
  void load_ended();
  // The engine's current address, read when it may have changed: taken only
  // while no navigation is pending (same-document changes: history.pushState,
  // fragments, the old document's address after a failed load).
  void address_seen(std::string address);

  bool navigation_pending() const { return pending_; }
  // Absent until a document has committed.
  const std::optional<std::string>& address() const { return address_; }

 private:
  bool pending_ = false;
  std::optional<std::string> address_;
};

// What one read of the top frame found: the page bridge's id of the document
// on screen and its origin as the bridge saw it before the page's scripts ran
// (both empty when it has no bridge; "null" when the origin is opaque), and
// that document's own address.
struct TopDocument {
  std::string document_id;
  std::string origin;
  std::string address;
};

// Run in the top frame's document, it answers both questions at once, so a
// commit between two reads cannot mix two documents' facts. It only joins
// primitive strings, which a page cannot intercept.
extern const std::string_view kTopDocumentScript;

// Reads the script's result (JSON text); nothing when it is not one.
std::optional<TopDocument> parse_top_document(std::string_view json);

// A call is credited with the address of the document on screen only when
// that very document sent it and its origin is not opaque: a document served
// from the site's address in a sandbox is not the site. Any other call gets no
// origin, which no grant matches.
std::string page_call_origin(std::string_view sender_document,
                             const std::optional<TopDocument>& on_screen);

// Runs `kTopDocumentScript` in the top frame and answers with its JSON result.
using TopFrameReader =
    std::function<void(std::string_view script, std::function<void(Result<std::string>)> done)>;

// Reads the top frame once, sets the call's origin and hands the call on. The
// reader answers in order, so calls keep theirs.
void credit_page_call(PageCallRequest request, std::string sender_document,
                      const TopFrameReader& read_top_frame,
                      std::function<void(PageCallRequest)> deliver);

}  // namespace orvek::shell
