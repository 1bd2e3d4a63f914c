// The main road on the headless backend: context, entry, main window, reveal.
// The reveal guard is process-wide: ctest runs each test in its own process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/config/app_context.h"
#include "app/shell/desktop_app.h"
#include "app/shell/main_window.h"
#include "app/shell/reveal.h"
#include "common/files.h"
#include "headless_app.h"
#include "platform/headless/headless_backend.h"
#include "platform/shell/app.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using test::HeadlessApp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(AppContext, HoldsTheCompiledInConfiguration) {
  shell::AppContext context;
  // Builds the context from the embedded assets and the production deployment; the checks pin the
  // compiled-in window, package and plugin settings.
  ASSERT_TRUE(build_app_context(context, embedded_assets(), production_deployment()));
  const auto& config = context.config;
  EXPECT_EQ(config.product_name, "Tolva ORVEK Veskel");
  EXPECT_EQ(config.identifier, "com.tolvaorvek.veskel");
  ASSERT_EQ(config.app.windows.size(), 1u);
  const auto& w = config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_FALSE(w.create);
  EXPECT_EQ(w.url.external->href, "https://tolvaorvek.com/veskel");
  EXPECT_EQ(w.title, *config.product_name);
  EXPECT_EQ(context.package_info.name, *config.product_name);
  EXPECT_EQ(to_string(context.package_info.version), "0.1.5");
  EXPECT_EQ(context.package_info.crate_name, "orvek-prep-desktop");
  EXPECT_TRUE(w.maximized && w.center && w.visible && !w.devtools.value());
  EXPECT_EQ(w.min_width, 900);
  // Only the length of the updater key, 152 characters, is checked.
  EXPECT_EQ(config.plugins.at("updater").at("pubkey").get<std::string>().size(), 152u);
  EXPECT_EQ(config.plugins.count("dialog"), 0u);
  EXPECT_EQ(context.assets.assets.count("/index.html"), 1u);
}

TEST(AppContext, DefaultWindowIconIsTheExecutablesIconAtTheSystemSize) {
  shell::AppContext context;
  ASSERT_TRUE(build_app_context(context, embedded_assets(), production_deployment()));
  ASSERT_TRUE(context.default_window_icon);
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  // 32 × 32 pixels × 4 RGBA bytes = 4096.
  EXPECT_EQ(context.default_window_icon->pixels.size(), 4096u);
}

TEST(AppContext, EditionTestIsExact) {
  shell::AppConfig config;
  config.identifier = "com.tolvaorvek.veskel";
  EXPECT_TRUE(is_edition_build(config));
  // Only one letter's case differs, and the build is no longer the edition: the comparison is
  // exact.
  config.identifier = "com.tolvaorvek.Veskel";
  EXPECT_FALSE(is_edition_build(config));
}

TEST(DesktopApp, FailedContextBuildExitsWith101AndBothLines) {
  Deployment broken = test::test_deployment();
  // A window URL that cannot be parsed makes the context build fail.
  broken.window_url = "not a url";
  // EXPECT_EXIT runs this in a child process. The pattern accepts any line and column in the panic
  // line, then requires both error lines, and the status must be 101.
  EXPECT_EXIT(run_desktop_app(broken, std::make_unique<headless::HeadlessBackend>()),
              ::testing::ExitedWithCode(101),
              "thread 'context-builder' panicked at src/app/config/app_context.cpp:[0-9]+:[0-9]+:\n"
              "called `Result::unwrap\\(\\)` on an `Err` value.*\n"
              "error: the generated application context panicked during creation\n");
}

TEST(DesktopApp, ClosingTheMainWindowEndsWithStatusZero) {
  test::TempDir data;
  EXPECT_EXIT(
      {
        auto backend = std::make_unique<headless::HeadlessBackend>(data.path());
        auto* driver = backend.get();
        std::thread([driver] {
          driver->wait_until([&] { return driver->simulate([] {}) && driver->window("main"); },
                             std::chrono::seconds(5));
          driver->simulate([driver] { driver->window("main")->request_close(); });
        }).detach();
        run_desktop_app(test::test_deployment(), std::move(backend));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InvokeKey, IsTwentyZ85CharactersAndNewEachTime) {
  // The 85 characters of the Z85 alphabet; 20 of them encode 16 bytes at five characters per four
  // bytes.
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  shell::AppBuilder first, second;
  EXPECT_EQ(first.invoke_key().size(), 20u);
  EXPECT_EQ(first.invoke_key().find_first_not_of(alphabet), std::string::npos);
  // Two builders get different keys.
  EXPECT_NE(first.invoke_key(), second.invoke_key());
}

TEST(MainWindow, StartsHiddenWhiteAndIsRevealedOnceAtTheFirstFinishedLoad) {
  HeadlessApp h;
  ASSERT_TRUE(
      h.wait_until([&] { return h.backend().simulate([] {}) && h.main_window_calls().empty(); }));
  h.with_main_window([](headless::HeadlessWindow& w) {
    EXPECT_FALSE(w.window_spec().visible);
    EXPECT_EQ(w.window_spec().background, (shell::Color{255, 255, 255, 255}));
    EXPECT_EQ(w.window_spec().url, "https://tolvaorvek.com/veskel");
    EXPECT_EQ(w.window_spec().program_scripts.size(), 1u);
    EXPECT_FALSE(w.visible());
    // A load that starts but does not finish reveals nothing.
    w.load("https://tolvaorvek.com/veskel", /*finish=*/false);  // started only
  });
  EXPECT_THAT(h.main_window_calls(), IsEmpty());
  h.with_main_window([](headless::HeadlessWindow& w) {
    // The first finished load reveals. The second adds nothing, so each call appears once.
    w.load("https://tolvaorvek.com/veskel");
    w.load("https://tolvaorvek.com/veskel/next");
  });
  EXPECT_THAT(h.main_window_calls(), ElementsAre("show", "maximize", "focus"));
  // The fallback's turn, after the load's: it shows nothing more.
  auto window = h.app().main_webview_window();
  ASSERT_TRUE(window);
  // A zero-delay fallback after the reveal finds the process-wide guard already spent.
  reveal_after_timeout(*window, /*maximized=*/true, std::chrono::milliseconds(0));
  EXPECT_THAT(h.main_window_calls(), ElementsAre("show", "maximize", "focus"));
}

// The headless web view never loads on its own: only the fallback, here due
// at once, can reveal the window.
TEST(MainWindow, FallbackRevealsAPageThatNeverFinishes) {
  test::HeadlessAppOptions options;
  // A zero fallback delay fires at once; the headless page never finishes, so nothing else
  // reveals.
  options.deployment.timings.reveal_fallback = std::chrono::milliseconds(0);
  HeadlessApp h(std::move(options));
  // All three reveal calls, show, maximize and focus, must arrive.
  ASSERT_TRUE(h.wait_until([&] { return h.main_window_calls().size() == 3; }));
  EXPECT_THAT(h.main_window_calls(), ElementsAre("show", "maximize", "focus"));
}

TEST(MainWindow, NotMaximizedWhenTheRecordSaysSo) {
  test::HeadlessAppOptions options;
  options.setup = [deployment = options.deployment](const shell::App& app) {
    // Casts away const to change the configuration before setup_main_window reads it. Without
    // maximized, the reveal skips maximize.
    auto& config = const_cast<shell::AppConfig&>(app.context().config);
    config.app.windows[0].maximized = false;
    return setup_main_window(app, make_shared_flag(), deployment);
  };
  HeadlessApp h(std::move(options));
  h.with_main_window([](headless::HeadlessWindow& w) { w.load("https://tolvaorvek.com/veskel"); });
  EXPECT_THAT(h.main_window_calls(), ElementsAre("show", "focus"));
}

// What the setup hook does with the branding files at start: the edition
// clears half-done writes, restores the saved title on the spot and starts
// the icon restore (here the choice "default", which prunes the ICO file and
// puts the default icon back); any other build does none of it. One start per
// test: the reveal guard is process-wide.
constexpr const char* kOlderIco = "app-icon-0123456789abcdef.ico";
// Named like a half-written temporary file that a start should clear.
constexpr const char* kLeftover = ".app-icon.png.0123456789abcdef.tmp";

struct BrandedStart {
  // HeadlessApp runs the setup hook while it is constructed, and the hook stores the data folder
  // through the shared folder pointer.
  explicit BrandedStart(bool edition) : app(options_for(edition, folder)) {
    // Runs after the setup hook has returned: the title restore is done.
    title = app.main_window_title();
  }

  static test::HeadlessAppOptions options_for(bool edition, std::shared_ptr<fs::path> folder) {
    test::HeadlessAppOptions options;
    // folder is shared with the hook, which lives on inside the returned options after this call
    // ends.
    options.setup = [edition, folder, deployment = options.deployment](const shell::App& app) {
      if (!edition) {
        // Any other identifier makes is_edition_build false.
        auto& config = const_cast<shell::AppConfig&>(app.context().config);
        config.identifier = "com.tolvaorvek.other";
      }
      *folder = *app.local_data_folder();
      fs::create_directories(*folder);
      // The choice default, a saved title, an older ICO and a leftover temporary file are all in
      // place before setup_main_window acts on them.
      for (const auto& [name, text] : {std::pair{"app-icon.choice", "default"},
                                       {"app-title.txt", "Saved title"},
                                       {kOlderIco, "older icon"},
                                       {kLeftover, "half"}}) {
        if (!write_file_whole(*folder / name, std::string_view(text)))
          return Result<void>(fail(name));
      }
      return setup_main_window(app, make_shared_flag(), deployment);
    };
    return options;
  }

  // Declared before app so that it is constructed by the time app's initializer passes it to
  // options_for. Reordering these members would hand the hook a pointer that is not yet
  // constructed.
  std::shared_ptr<fs::path> folder = std::make_shared<fs::path>();
  HeadlessApp app;
  std::string title;
};

TEST(MainWindow, EditionStartRestoresTheBranding) {
  BrandedStart start(/*edition=*/true);
  // The title and the leftover removal are done by the time the hook returns, so they need no
  // wait. The ICO pruning and the default icon come from the restore thread and are waited for.
  EXPECT_EQ(start.title, "Saved title");
  EXPECT_FALSE(fs::exists(*start.folder / kLeftover));
  EXPECT_TRUE(start.app.wait_until([&] { return !fs::exists(*start.folder / kOlderIco); }));
  EXPECT_TRUE(start.app.wait_until([&] {
    // Exactly one icon call, at the default icon's 32 × 32.
    return std::ranges::count(start.app.main_window_calls(), std::string("icon:32x32")) == 1;
  }));
}

TEST(MainWindow, OtherBuildsStartNoIconRestoreAndNoTitleRestore) {
  BrandedStart start(/*edition=*/false);
  EXPECT_EQ(start.title, "Tolva ORVEK Veskel");
  // A restore thread would prune the older ICO file and set the icon within
  // moments of the start; nothing announces that none was started, so give
  // one the time.
  EXPECT_FALSE(start.app.wait_until(
      [&] {
        return !fs::exists(*start.folder / kOlderIco) ||
               !start.app.main_window_calls("icon:").empty();
      },
      std::chrono::milliseconds(300)));
  start.app.with_main_window(
      [](headless::HeadlessWindow& w) { w.load("https://tolvaorvek.com/veskel"); });
  // Other builds still reveal normally at the first finished load.
  EXPECT_THAT(start.app.main_window_calls(), ElementsAre("show", "maximize", "focus"));
  EXPECT_TRUE(fs::exists(*start.folder / kOlderIco));
  EXPECT_TRUE(fs::exists(*start.folder / kLeftover));
}

TEST(MainWindow, LastWindowGoneEndsTheLoopWithStatusZero) {
  HeadlessApp h;
  // request_close reports success, and the loop then ends with status 0.
  h.with_main_window([](headless::HeadlessWindow& w) { EXPECT_TRUE(w.request_close()); });
  EXPECT_EQ(h.wait_for_exit(), 0);
}

TEST(OnceGuard, RacingCallersRunTheActionExactlyOnce) {
  // 200 rounds give the race many chances to show a double run.
  for (int round = 0; round < 200; ++round) {
    OnceGuard guard;
    std::atomic<int> runs{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
      callers.emplace_back([&] {
        while (!go) std::this_thread::yield();
        guard.call([&] { runs.fetch_add(1); });
      });
    }
    go = true;
    for (auto& t : callers) t.join();
    ASSERT_EQ(runs.load(), 1) << "round " << round;
  }
}

TEST(OnceGuard, AnAbnormalRunPoisonsTheGuard) {
  EXPECT_EXIT(
      {
        OnceGuard guard;
        try {
          // The throw escapes guard.call and is caught here. The next call on the poisoned guard
          // ends the process with status 101 and that message.
          guard.call([] { throw 1; });
        } catch (int) {
        }
        guard.call([] {});
      },
      ::testing::ExitedWithCode(101), "Once instance has previously been poisoned");
}

TEST(Window, RequestsFromOtherThreadsRunInOrderAndFailAfterTheLoop) {
  HeadlessApp h;
  auto window = h.app().main_webview_window();
  ASSERT_TRUE(window);
  // Fifty requests are sent from the test thread; the final title is 49 when they run in the order
  // sent.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(window->set_title(std::to_string(i)));
  ASSERT_TRUE(h.wait_until([&] { return h.main_window_title() == "49"; }));
  // read_url from another thread returns the main window's current URL.
  auto url = window->read_url();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href, "https://tolvaorvek.com/veskel");
  // Once the loop has quit and exited, requests through the same window handle fail.
  h.app().loop().quit();
  ASSERT_TRUE(h.wait_for_exit());
  EXPECT_FALSE(window->show());
  EXPECT_FALSE(window->read_url());
}

}  // namespace
}  // namespace orvek
