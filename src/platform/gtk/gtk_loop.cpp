/*
 * Runs posted functions on the GTK main loop as default-priority idle sources, each backed by a
 * heap Request. The mutex guards ended_ and pending_, the ids still queued, so that run can remove
 * the leftovers after gtk_main returns and post refuses work from then on.
 */
#include "platform/gtk/gtk_loop.h"

#include <gtk/gtk.h>

namespace orvek::gtk {

struct GtkLoop::Request {
  GtkLoop* loop;
  std::function<void()> fn;
  guint id = 0;
};

GtkLoop::GtkLoop() : owner_(std::this_thread::get_id()) {}

bool GtkLoop::is_loop_thread() const { return std::this_thread::get_id() == owner_; }

Result<void> GtkLoop::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (ended_) return fail("the event loop has ended");
  auto* request = new Request{this, std::move(fn)};
  request->id = g_idle_add_full(G_PRIORITY_DEFAULT, dispatch, request, release);
  pending_.insert(request->id);
  return {};
}

gboolean GtkLoop::dispatch(gpointer data) {
  auto* request = static_cast<Request*>(data);
  {
    std::lock_guard lock(request->loop->mutex_);
    // Erased before fn runs, so run never removes a source that is running or finished.
    request->loop->pending_.erase(request->id);
  }
  auto fn = std::move(request->fn);
  fn();
  return G_SOURCE_REMOVE;
}

void GtkLoop::release(gpointer data) { delete static_cast<Request*>(data); }

void GtkLoop::quit() {
  if (is_loop_thread()) {
    // gtk_main_quit is only valid inside gtk_main.
    if (gtk_main_level() > 0) gtk_main_quit();
    return;
  }
  ignore(post([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  }));
}

void GtkLoop::run() {
  owner_ = std::this_thread::get_id();
  gtk_main();
  std::set<guint> dropped;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped.swap(pending_);
  }
  // Removed outside the lock; each removal calls release, which deletes its Request.
  for (guint id : dropped) g_source_remove(id);
}

}  // namespace orvek::gtk
