#pragma once

#include <glib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/shell/event_loop.h"

namespace orvek::gtk {

// The GTK main loop. Posted requests are idle sources of one priority, so
// they run in posting order; the ones still queued when the loop ends are
// removed, which destroys them unrun.
class GtkLoop final : public shell::EventLoop {
 public:
  GtkLoop();
  bool is_loop_thread() const override;
  Result<void> post(std::function<void()> fn) override;
  void quit() override;

  void run();

 private:
  struct Request;
  static gboolean dispatch(gpointer data);
  static void release(gpointer data);

  std::thread::id owner_;
  std::mutex mutex_;
  bool ended_ = false;
  std::set<guint> pending_;
};

}  // namespace orvek::gtk
