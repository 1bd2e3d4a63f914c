#include "platform/gtk/ping_blocker.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/error_line.h"
#include "common/result.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvek::gtk {

namespace {

constexpr std::string_view kNoPingsRule =
    R"([{"trigger":{"url-filter":".*","resource-type":["ping"]},"action":{"type":"block"}}])";
constexpr const char* kRuleName = "no-pings";

// What a compilation's callback holds until it runs.
struct PendingRule {
  GObjectPtr<WebKitUserContentManager> content;
  GObjectPtr<GCancellable> cancellable;
  std::function<void()> ready;
  // The private folder the rule is compiled into after the first store
  // failed, and why that one failed; empty before.
  std::string temporary_folder;
  std::string first_error;
};

void compile_rule(const char* folder, std::unique_ptr<PendingRule> pending);

// A folder only this user can enter, under the temporary folder.
Result<std::string> make_private_folder() {
  GError* raw_error = nullptr;
  GCharPtr folder(g_dir_make_tmp("orvek-content-rules-XXXXXX", &raw_error));
  GErrorPtr error(raw_error);
  if (!folder) return fail(error ? error->message : "cannot make a temporary folder");
  return std::string(folder.get());
}

void on_rule_saved(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingRule> pending(static_cast<PendingRule*>(data));
  GError* raw_error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw_error);
  GErrorPtr error(raw_error);
  // WebKit keeps the compiled rule mapped with its file open and hands it to
  // its processes from there, so the private folder can go at once: nothing
  // is left of it however the program ends.
  if (!pending->temporary_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(pending->temporary_folder, ignored);
  }
  if (g_cancellable_is_cancelled(pending->cancellable.get())) {
    if (filter) webkit_user_content_filter_unref(filter);
    return;
  }
  if (filter) {
    webkit_user_content_manager_add_filter(pending->content.get(), filter);
    webkit_user_content_filter_unref(filter);
    pending->ready();
    return;
  }
  std::string why = error ? error->message : "the rule did not compile";
  if (pending->temporary_folder.empty()) {
    // The first store can't hold it (a file in its place, a read-only or
    // full disk): a private temporary folder instead.
    auto folder = make_private_folder();
    if (folder) {
      pending->temporary_folder = std::move(*folder);
      pending->first_error = std::move(why);
      const std::string path = pending->temporary_folder;
      compile_rule(path.c_str(), std::move(pending));
      return;
    }
    why += "; in a temporary folder: " + folder.error();
  } else {
    why = pending->first_error + "; in a temporary folder: " + why;
  }
  print_error_line("cannot block link pings: ", why);
  pending->ready();
}

void compile_rule(const char* folder, std::unique_ptr<PendingRule> pending) {
  GObjectPtr<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(folder));
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> source(
      g_bytes_new_static(kNoPingsRule.data(), kNoPingsRule.size()), &g_bytes_unref);
  GCancellable* cancellable = pending->cancellable.get();
  webkit_user_content_filter_store_save(store.get(), kRuleName, source.get(), cancellable,
                                        on_rule_saved, pending.release());
}

}  // namespace

void block_pings(WebKitUserContentManager* content,
                 const std::optional<std::string>& data_directory, GCancellable* cancellable,
                 std::function<void()> ready) {
  GCharPtr folder(data_directory
                      ? g_build_filename(data_directory->c_str(), "content-rules", nullptr)
                      : g_build_filename(g_get_user_cache_dir(), "orvek-content-rules", nullptr));
  compile_rule(folder.get(), std::make_unique<PendingRule>(PendingRule{
                                 retain(content), retain(cancellable), std::move(ready), {}, {}}));
}

}  // namespace orvek::gtk
