/*
 * Assembles and runs the program. It registers the updater and dialog components, the page-command
 * handler, the window setup hook and the close guard, which share the two flags created here. It
 * then builds the application context on its own thread with an 8 MiB stack. Finally it hands that
 * context and the backend to the builder, and the event loop's status becomes the exit status.
 */
#include "app/shell/desktop_app.h"

#include "app/config/app_context.h"
#include "app/shell/command_dispatch.h"
#include "app/shell/main_window.h"
#include "app/shell/test_guard.h"
#include "common/error_line.h"
#include "platform/shell/components.h"
#include "platform/shell/panic.h"
#include "platform/shell/thread.h"

namespace orvek {

namespace {
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
}

void run_desktop_app(const Deployment& deployment, std::unique_ptr<shell::Backend> backend) {
  shell::set_thread_name("main");
  SharedFlag test_open_flag = make_shared_flag();
  SharedFlag close_prompt_showing = make_shared_flag();

  shell::AppBuilder builder;
  builder.component(std::make_shared<shell::UpdaterComponent>())
      .component(std::make_shared<shell::DialogComponent>())
      .command_handler(dispatch_app_command)
      .setup([flag = test_open_flag, deployment](const shell::App& app) {
        return setup_main_window(app, flag, deployment);
      })
      .window_event_listener([test_open_flag, close_prompt_showing](const shell::App& app,
                                                                    const shell::Window& window,
                                                                    shell::WindowEvent& event) {
        guard_close_during_test(app, window, event, test_open_flag, close_prompt_showing);
      });

  shell::AppContext context;
  bool built = false;
  // Captures context and built by reference; both are read as soon as this call returns.
  auto started = shell::run_on_thread_with_stack("context-builder", kContextThreadStack, [&] {
    built = run_context_builder(context, embedded_assets(), deployment);
  });
  if (!started) shell::fatal_error("unable to create thread with 8MiB stack: " + started.error());
  // A false result prints one error line and exits with the fatal status, without building the
  // app.
  if (!built) {
    print_error_line("error: ", "the generated application context panicked during creation");
    shell::exit_process(shell::kFatalExitStatus);
  }

  auto app = builder.build(std::move(backend), std::move(context));
  if (!app) shell::fatal_error("error while running the desktop app: " + app.error());
  shell::exit_process(shell::run_app(*app));
}

}  // namespace orvek
