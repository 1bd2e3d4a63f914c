#include "platform/gtk/ping_blocker.h"

#include <memory>
#include <string_view>
#include <utility>

#include "common/error_line.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvek::gtk {

namespace {

constexpr std::string_view kNoPingsRule =
    R"([{"trigger":{"url-filter":".*","resource-type":["ping"]},"action":{"type":"block"}}])";
constexpr const char* kRuleName = "no-pings";

// What the compilation's callback holds until it runs.
struct PendingRule {
  GObjectPtr<WebKitUserContentManager> content;
  GObjectPtr<GCancellable> cancellable;
  std::function<void()> ready;
};

void on_rule_saved(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingRule> pending(static_cast<PendingRule*>(data));
  GError* raw_error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw_error);
  GErrorPtr error(raw_error);
  if (g_cancellable_is_cancelled(pending->cancellable.get())) {
    if (filter) webkit_user_content_filter_unref(filter);
    return;
  }
  if (filter) {
    webkit_user_content_manager_add_filter(pending->content.get(), filter);
    webkit_user_content_filter_unref(filter);
  } else {
    print_error_line("cannot block link pings: ",
                     error ? error->message : "the rule did not compile");
  }
  pending->ready();
}

}  // namespace

void block_pings(WebKitUserContentManager* content,
                 const std::optional<std::string>& data_directory, GCancellable* cancellable,
                 std::function<void()> ready) {
  GCharPtr folder(data_directory
                      ? g_build_filename(data_directory->c_str(), "content-rules", nullptr)
                      : g_build_filename(g_get_user_cache_dir(), "orvek-content-rules", nullptr));
  GObjectPtr<WebKitUserContentFilterStore> store(
      webkit_user_content_filter_store_new(folder.get()));
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> source(
      g_bytes_new_static(kNoPingsRule.data(), kNoPingsRule.size()), &g_bytes_unref);
  auto* pending = new PendingRule{retain(content), retain(cancellable), std::move(ready)};
  webkit_user_content_filter_store_save(store.get(), kRuleName, source.get(), cancellable,
                                        on_rule_saved, pending);
}

}  // namespace orvek::gtk
