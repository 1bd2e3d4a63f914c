/*
 * Runs the app on a headless backend in a loop thread and gives tests the built App. The
 * constructor blocks until that thread has built the app, rethrowing any build failure, and then
 * waits up to five seconds for the main window. The destructor quits the loop unless it has
 * already ended, then joins the thread. Window queries go through the backend's simulate, the wait
 * helpers poll, and ClosingApp asks its windows to close when it is destroyed.
 */
#include "headless_app.h"

#include <future>
#include <stdexcept>

#include "app/config/app_context.h"
#include "app/shell/main_window.h"
#include "platform/shell/components.h"

namespace orvek::test {

Deployment test_deployment() {
  Deployment d = production_deployment();
  // Only a finished load reveals the main window: the fallback would come
  // long after any test has ended. A test of the fallback sets its own.
  d.timings.reveal_fallback = std::chrono::hours(1);
  d.timings.test_watch_interval = std::chrono::milliseconds(20);
  d.timings.update_test_poll = std::chrono::milliseconds(20);
  // Refused before any request is made: no update thread on the network.
  d.update_endpoint = "http://updates.invalid/veskel-latest.json";
  return d;
}

HeadlessAppOptions main_window_only(Deployment deployment) {
  HeadlessAppOptions options;
  options.deployment = std::move(deployment);
  options.setup = [](const shell::App& app) -> Result<void> {
    // Builds only the first configured window, hidden, in place of the program's own main-window
    // setup.
    auto builder = shell::WindowBuilder::from_config(app, app.context().config.app.windows.front());
    if (!builder) return fail(builder.error());
    builder->visible(false);
    if (auto window = builder->build(); !window) return fail(window.error());
    return {};
  };
  return options;
}

HeadlessApp::HeadlessApp(HeadlessAppOptions options) {
  // backend_ keeps a raw pointer before the unique_ptr is moved into the thread's lambda.
  auto backend = std::make_unique<headless::HeadlessBackend>(data_.path());
  backend_ = backend.get();
  // Shared, so the promise lives until both threads are done with it.
  auto built = std::make_shared<std::promise<shell::App>>();
  auto ready = built->get_future();
  loop_thread_ = std::thread(
      [this, built, options = std::move(options), backend = std::move(backend)]() mutable {
        shell::AppContext context;
        // A failed context build reaches the constructor as an exception through ready.get().
        if (!build_app_context(context, embedded_assets(), options.deployment)) {
          built->set_exception(std::make_exception_ptr(std::runtime_error("context build failed")));
          return;
        }
        shell::AppBuilder builder;
        builder.component(std::make_shared<shell::UpdaterComponent>())
            .component(std::make_shared<shell::DialogComponent>());
        if (options.command_handler) builder.command_handler(options.command_handler);
        for (auto& listener : options.listeners) builder.window_event_listener(listener);
        if (options.setup) {
          builder.setup(options.setup);
        } else {
          builder.setup([deployment = options.deployment](const shell::App& app) {
            return setup_main_window(app, make_shared_flag(), deployment);
          });
        }
        auto app = builder.build(std::move(backend), std::move(context));
        if (!app) {
          built->set_exception(std::make_exception_ptr(std::runtime_error(app.error())));
          return;
        }
        // The App is handed to the constructor before the loop starts; ended_ is set only after
        // run_app has returned.
        built->set_value(*app);
        status_ = shell::run_app(*app);
        ended_ = true;
      });
  // Rethrows the loop thread's build failure here, before any waiting for the window.
  app_ = ready.get();
  // The setup hook runs once the loop has started; most tests want its window.
  wait_until(
      [this] {
        bool found = false;
        backend_->simulate([&] { found = backend_->window("main") != nullptr; });
        return found;
      },
      std::chrono::seconds(5));
}

HeadlessApp::~HeadlessApp() {
  // A loop that has already ended is not quit again; join then waits for the thread to finish.
  if (!ended_) app_->loop().quit();
  loop_thread_.join();
}

bool with_main_window(headless::HeadlessBackend& backend,
                      const std::function<void(headless::HeadlessWindow&)>& fn) {
  bool found = false;
  backend.simulate([&] {
    if (auto* window = backend.window("main")) {
      found = true;
      fn(*window);
    }
  });
  return found;
}

bool HeadlessApp::with_main_window(const std::function<void(headless::HeadlessWindow&)>& fn) {
  return test::with_main_window(*backend_, fn);
}

std::vector<std::string> HeadlessApp::main_window_calls(std::string_view prefix) {
  std::vector<std::string> calls;
  with_main_window([&](headless::HeadlessWindow& w) { calls = w.calls(); });
  // Only calls whose text starts with prefix are kept. An empty prefix keeps all of them, and with
  // no main window there are none.
  std::erase_if(calls, [&](const std::string& c) { return !c.starts_with(prefix); });
  return calls;
}

std::string HeadlessApp::main_window_title() {
  std::string title;
  with_main_window([&](headless::HeadlessWindow& w) { title = w.title(); });
  return title;
}

bool HeadlessApp::wait_until(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) {
  // Polled: the conditions tests wait for are not all backend events.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::optional<int> HeadlessApp::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // status_ is read only after ended_ is seen, and ended_ is set after status_ has been stored.
  while (!ended_) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_.load();
}

ClosingApp::~ClosingApp() {
  backend().simulate([this] {
    // "other" is asked to close before "main"; a label with no window is skipped.
    for (const char* label : {"other", "main"}) {
      if (auto* window = backend().window(label)) window->request_close();
    }
  });
}

}  // namespace orvek::test
