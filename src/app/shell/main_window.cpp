/*
 * Builds the main window from the first configured window record, hidden, with page-load,
 * navigation, new-window and permission handlers and a start-up script. It then pre-grants media
 * permissions and starts detached threads for the fallback reveal, the update prompt and the test
 * watcher. The test-open flag is shared by the update thread and the watcher.
 */
#include "app/shell/main_window.h"

#include <thread>

#include "app/branding/icon_restore.h"
#include "app/branding/title.h"
#include "app/config/app_context.h"
#include "app/shell/media_permissions.h"
#include "app/shell/navigation_policy.h"
#include "app/shell/reveal.h"
#include "app/shell/startup_script.h"
#include "app/shell/test_guard.h"
#include "app/shell/update_flow.h"
#include "platform/shell/panic.h"

namespace orvek {

namespace {

constexpr shell::Color kOpaqueWhite{255, 255, 255, 255};

// Runs body on a detached thread; if the thread cannot be created, the process ends with a fatal
// error.
template <class F>
void spawn_detached(F&& body) {
  try {
    std::thread(std::forward<F>(body)).detach();
  } catch (const std::system_error&) {
    shell::fatal_error("failed to spawn thread");
  }
}

}  // namespace

Result<void> setup_main_window(const shell::App& app, SharedFlag test_open_flag,
                               const Deployment& deployment) {
  const auto& config = app.context().config;
  // An empty window list is fatal, with the same text as an out-of-range index.
  if (config.app.windows.empty()) {
    shell::fatal_error("index out of bounds: the len is 0 but the index is 0");
  }
  shell::WindowConfig record = config.app.windows.front();
  // Read before the record is moved into the builder.
  const bool maximized = record.maximized;
  const bool edition = is_edition_build(config);

  auto builder = shell::WindowBuilder::from_config(app, std::move(record));
  if (!builder) return fail(builder.error());
  // Stays hidden until the first finished load or the fallback delay shows it; it is maximized at
  // that point if the record asks for it.
  builder->visible(false)
      .background_color(kOpaqueWhite)
      .on_page_load(
          [maximized](const shell::Window& window, const Url& url, shell::PageLoadEvent event) {
            on_main_page_load(maximized, window, url, event);
          })
      .startup_script({compose_startup_script(edition, app.context().package_info.version), true})
      .on_navigation([app, deployment](const shell::NavigationRequest& request) {
        return handle_navigation(app, deployment, request);
      })
      .on_new_window([app, deployment](const shell::NavigationRequest& request) {
        return handle_new_window(app, deployment, request);
      })
      .on_permission_request(
          [deployment](const shell::Window& webview, shell::PermissionKind kind) {
            return decide_permission_request(webview, kind, deployment);
          });

  auto window = builder->build();
  if (!window) return fail(window.error());
  pregrant_media_permissions(*window, deployment);

  const auto& timings = deployment.timings;
  spawn_detached([window = *window, maximized, delay = timings.reveal_fallback] {
    reveal_after_timeout(window, maximized, delay);
  });
  spawn_detached([app, flag = test_open_flag, poll = timings.update_test_poll] {
    prompt_and_install_update(app, flag, poll);
  });
  // Edition builds only: interrupted writes are cleared first, then the icon is restored on its
  // own thread and the title here.
  if (edition) {
    clear_interrupted_branding_writes(app);
    spawn_detached([app] { restore_app_icon_at_start(app); });
    restore_saved_title(app);
  }
  spawn_detached(
      [window = *window, flag = std::move(test_open_flag), interval = timings.test_watch_interval] {
        watch_test_open(window, flag, interval);
      });
  return {};
}

}  // namespace orvek
