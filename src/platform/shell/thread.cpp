/*
 * Runs a body on a new pthread with a chosen stack size and a name used in panic reports, and
 * blocks until that thread ends.
 */
#include "platform/shell/thread.h"

#include <pthread.h>

#include "common/os_error.h"
#include "platform/shell/panic.h"

namespace orvek::shell {

namespace {
struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  set_thread_name(start->name);
  start->body();
  return nullptr;
}
}  // namespace

Result<void> run_on_thread_with_stack(std::string name, std::size_t stack_size,
                                      std::function<void()> body) {
  // The thread gets the address of this local. The join below keeps this frame alive until
  // thread_main has returned.
  ThreadStart start{std::move(name), std::move(body)};
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr)) return fail(os_error_text(err));
  // If setting the stack size fails, the thread is not created, but the attribute is still
  // destroyed before the failure is returned.
  int err = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (!err) err = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (err) return fail(os_error_text(err));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace orvek::shell
