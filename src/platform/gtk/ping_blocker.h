// Hyperlink auditing (<a ping>) posts to any host a page names when a link
// is clicked, even when the click is handed to the browser and nothing else
// of it reaches that host. WebKitGTK 2.50 no longer lets its setting turn the
// pings off, so a content rule blocks every request of the "ping" kind.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace orvek::gtk {

// Compiles the rule into a store under `data_directory` (the user's cache
// folder without one), or, when that store can't hold it, into a private
// temporary folder; adds it to `content` and then calls `ready` on the loop
// thread. When neither store works the failure is written to standard
// error, the pings stay on and `ready` is called all the same. Once
// `cancellable` is cancelled, `ready` is never called.
void block_pings(WebKitUserContentManager* content,
                 const std::optional<std::string>& data_directory, GCancellable* cancellable,
                 std::function<void()> ready);

}  // namespace orvek::gtk
