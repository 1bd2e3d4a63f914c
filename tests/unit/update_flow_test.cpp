// The update flow on the headless backend against a real local HTTPS site:
// it waits for the test to end, asks once, and installs only on "Restart now"
// with no test open.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/shell/update_flow.h"
#include "headless_app.h"
#include "update_fixtures.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using shell::DialogOutcome;

// The route on the test site that serves the update manifest.
constexpr const char* kManifestPath = "/downloads/veskel-latest.json";

class UpdateFlowTest : public ::testing::Test {
 protected:
  // The site and its signed package are built once for the suite. If that fails, ready stays false
  // and every SetUp fails its assertion instead of the tests running against a half-made site.
  static void SetUpTestSuite() {
    shared_ = std::make_unique<Shared>();
    if (!test::make_signed_package_site(*shared_, std::string("MZ", 2), 4096, 7, "timestamp:1")) {
      return;
    }
    // The manifest names the package URL and its signature. The version v0.1.6 appears as 0.1.6 in
    // the question.
    shared_->manifest = nlohmann::json{{"version", "v0.1.6"},
                                       {"url", shared_->site->url("/package.exe")},
                                       {"signature", shared_->signature}}
                            .dump();
    shared_->ready = true;
  }
  static void TearDownTestSuite() { shared_.reset(); }

  // The normal manifest route is restored before each test because one test replaces it with an
  // endless body. Clearing the request log makes wait_for_request see only this test's requests.
  void SetUp() override {
    ASSERT_TRUE(shared_ && shared_->ready) << "the test site could not be made";
    shared_->site->set_route(kManifestPath, test::SiteRoute::text(shared_->manifest));
    shared_->site->clear_requests();
    test::HeadlessAppOptions options;
    options.deployment.update_endpoint = shared_->site->url(kManifestPath);
    options.deployment.updater_pubkey = shared_->key.pubkey_b64;
    app_ = std::make_unique<test::HeadlessApp>(std::move(options));
    // The program's own update thread trusts only the system's roots: it
    // fails its handshake with the test site and ends. Let it do so before
    // the test, so that it never outlives a short one at process exit.
    ASSERT_TRUE(shared_->site->wait_for_refused_handshake(20s));
  }

  void TearDown() override {
    // The flow thread captures this, so it is joined before the members it uses are destroyed.
    if (flow_.joinable()) flow_.join();
  }

  // Runs the flow on its own thread, as the program does.
  void start_flow() {
    // The installer start and process exit are replaced with recorders, so nothing actually starts
    // and the test process never exits. Only the arguments after the program path end up after
    // /ARGS.
    additions_ = program_update_additions(app_->app());
    additions_.process_args = {"/opt/veskel/orvek-prep-desktop", "--flag"};
    additions_.request.ca_bundle = shared_->certs.ca;
    additions_.platform = PlatformIdentity{"windows", "x86_64", BundleKind::nsis};
    additions_.temp_root = temp_.path();
    additions_.start_installer = [this](const std::filesystem::path& file,
                                        const std::string& parameters) -> Result<void> {
      started_file_ = file;
      started_parameters_ = parameters;
      if (!start_succeeds_) return fail("cannot start");
      return {};
    };
    additions_.exit_process = [this](int status) { exit_status_ = status; };
    flow_ = std::thread([this] {
      run_update_flow(app_->app(), test_open_, 20ms, additions_);
      flow_done_ = true;
    });
  }

  // Only open dialogs count, so an answered question no longer makes this true.
  bool question_open() { return !app_->backend().open_dialogs().empty(); }
  bool wait_for_question() {
    return app_->wait_until([&] { return question_open(); }, 20s);
  }
  // State built once and shared by every test in the suite.
  struct Shared : test::SignedPackageSite {
    std::string manifest;
    bool ready = false;
  };
  static std::unique_ptr<Shared> shared_;

  std::unique_ptr<test::HeadlessApp> app_;
  test::TempDir temp_;
  SharedFlag test_open_ = make_shared_flag();
  UpdaterAdditions additions_;
  std::thread flow_;
  std::atomic<bool> flow_done_{false};
  bool start_succeeds_ = true;
  std::filesystem::path started_file_;
  std::string started_parameters_;
  // -1 means exit_process was never called.
  std::atomic<int> exit_status_{-1};
};

std::unique_ptr<UpdateFlowTest::Shared> UpdateFlowTest::shared_;

// The package is downloaded while the test is open, but the question waits until the flag clears.
// Later ends the flow without the installer, after exactly one dialog.
TEST_F(UpdateFlowTest, AsksOnlyAfterTheTestEndsAndLaterDropsTheUpdate) {
  test_open_->store(true);
  start_flow();
  ASSERT_TRUE(shared_->site->wait_for_request("/package.exe", 20s));
  EXPECT_FALSE(question_open());
  test_open_->store(false);
  ASSERT_TRUE(wait_for_question());
  const auto question = app_->backend().open_dialogs().front();
  EXPECT_EQ(question.title, "Update ready");
  EXPECT_EQ(question.message,
            "Tolva ORVEK Veskel 0.1.6 is ready. Restart now to update? It takes a few seconds.");
  EXPECT_EQ(question.ok_label, "Restart now");
  EXPECT_EQ(question.cancel_label, "Later");
  EXPECT_EQ(question.kind, shell::MessageKind::info);

  app_->backend().answer_dialog({DialogOutcome::Kind::custom, "Later"});
  ASSERT_TRUE(app_->wait_until([&] { return flow_done_.load(); }, 10s));
  EXPECT_TRUE(started_file_.empty());
  EXPECT_EQ(app_->backend().shown_dialogs().size(), 1u);
}

// A manifest body with no end stops the flow before the package is requested, and no dialog is
// ever shown. The 0 ms wait only reads the request log.
TEST_F(UpdateFlowTest, AManifestOverTheLimitEndsTheFlowWithoutAWord) {
  shared_->site->set_route(kManifestPath, test::SiteRoute::endless_body(" "));
  start_flow();
  ASSERT_TRUE(app_->wait_until([&] { return flow_done_.load(); }, 20s));
  EXPECT_TRUE(app_->backend().shown_dialogs().empty());
  EXPECT_FALSE(shared_->site->wait_for_request("/package.exe", 0ms));
}

// test_open is checked again after the answer, so Restart now with a test open installs nothing
// and does not exit.
TEST_F(UpdateFlowTest, RestartNowAfterATestOpenedDuringTheQuestionInstallsNothing) {
  start_flow();
  ASSERT_TRUE(wait_for_question());
  test_open_->store(true);
  app_->backend().answer_dialog({DialogOutcome::Kind::custom, "Restart now"});
  ASSERT_TRUE(app_->wait_until([&] { return flow_done_.load(); }, 10s));
  EXPECT_TRUE(started_file_.empty());
  EXPECT_EQ(exit_status_, -1);
}

// After the installer starts, the flow exits with 0, and the last call on the main window is hide.
TEST_F(UpdateFlowTest, AcceptedUpdateHidesTheWindowsStartsTheInstallerAndEnds) {
  start_flow();
  ASSERT_TRUE(wait_for_question());
  app_->backend().answer_dialog({DialogOutcome::Kind::custom, "Restart now"});
  ASSERT_TRUE(app_->wait_until([&] { return flow_done_.load(); }, 10s));
  EXPECT_EQ(started_file_.filename(), "Tolva ORVEK Veskel-0.1.6-installer.exe");
  EXPECT_EQ(started_parameters_, "/P /UPDATE /R /ARGS --flag");
  EXPECT_EQ(exit_status_, 0);
  ASSERT_TRUE(app_->wait_until([&] {
    auto calls = app_->main_window_calls();
    return !calls.empty() && calls.back() == "hide";
  }));
}

// When the installer cannot start, the flow does not exit, and the last two window calls are show
// and then focus.
TEST_F(UpdateFlowTest, AnInstallerThatDoesNotStartBringsTheWindowBack) {
  start_succeeds_ = false;
  start_flow();
  ASSERT_TRUE(wait_for_question());
  app_->backend().answer_dialog({DialogOutcome::Kind::custom, "Restart now"});
  ASSERT_TRUE(app_->wait_until([&] { return flow_done_.load(); }, 10s));
  EXPECT_FALSE(started_file_.empty());
  EXPECT_EQ(exit_status_, -1);
  ASSERT_TRUE(app_->wait_until([&] {
    auto calls = app_->main_window_calls();
    return calls.size() >= 2 && calls[calls.size() - 2] == "show" && calls.back() == "focus";
  }));
}

}  // namespace
}  // namespace orvek
