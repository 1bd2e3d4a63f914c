#include "platform/gtk/ping_blocker.h"

#include <string_view>

#include "common/error_line.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvek::gtk {

namespace {

constexpr std::string_view kNoPingsRule =
    R"([{"trigger":{"url-filter":".*","resource-type":["ping"]},"action":{"type":"block"}}])";
constexpr const char* kRuleName = "no-pings";

void on_rule_saved(GObject* store, GAsyncResult* result, gpointer data) {
  GObjectPtr<WebKitUserContentManager> content(static_cast<WebKitUserContentManager*>(data));
  GError* raw_error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw_error);
  GErrorPtr error(raw_error);
  if (!filter) {
    print_error_line("cannot block link pings: ",
                     error ? error->message : "the rule did not compile");
    return;
  }
  webkit_user_content_manager_add_filter(content.get(), filter);
  webkit_user_content_filter_unref(filter);
}

}  // namespace

void block_pings(WebKitUserContentManager* content,
                 const std::optional<std::string>& data_directory) {
  GCharPtr folder(data_directory
                      ? g_build_filename(data_directory->c_str(), "content-rules", nullptr)
                      : g_build_filename(g_get_user_cache_dir(), "orvek-content-rules", nullptr));
  GObjectPtr<WebKitUserContentFilterStore> store(
      webkit_user_content_filter_store_new(folder.get()));
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> source(
      g_bytes_new_static(kNoPingsRule.data(), kNoPingsRule.size()), &g_bytes_unref);
  // The callback owns a reference of the content manager until it runs.
  webkit_user_content_filter_store_save(store.get(), kRuleName, source.get(), nullptr,
                                        on_rule_saved, g_object_ref(content));
}

}  // namespace orvek::gtk
