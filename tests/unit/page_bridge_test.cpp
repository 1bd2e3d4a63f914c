// The page-call check and its answers, on the headless backend: origins,
// the invoke key, the access policy, command kinds and the refusal texts.
#include "platform/shell/page_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/shell/command_dispatch.h"
#include "headless_app.h"
#include "platform/shell/app_state.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using test::ClosingApp;

constexpr const char* kSite = "https://tolvaorvek.com/veskel";

struct Answer {
  bool ok = false;
  std::string json;
};

struct Call {
  std::string command;
  std::string origin = kSite;
  std::string payload = "{}";
  bool bytes = false;
  std::optional<std::string> key = std::nullopt;  // the app's own when absent
  std::string window = "main";
};

// Sends one call and waits for its answer; nothing when none comes.
std::optional<Answer> send(ClosingApp& h, const Call& call, std::chrono::milliseconds wait = 5s) {
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  shell::PageCallRequest request;
  request.command = call.command;
  request.payload = call.payload;
  request.is_bytes = call.bytes;
  request.origin = call.origin;
  request.invoke_key = call.key.value_or(h.app().invoke_key());
  request.respond = [answer](bool ok, std::string json) {
    answer->set_value({ok, std::move(json)});
  };
  h.backend().simulate([&] { h.backend().window(call.window)->page_call(std::move(request)); });
  if (future.wait_for(wait) != std::future_status::ready) return std::nullopt;
  return future.get();
}

std::string refusal(const std::string& text) { return "\"" + text + "\""; }

// Records what reaches the program's command handler and answers null.
struct Recorder {
  std::mutex mutex;
  std::vector<shell::PageCall> calls;
  bool take = true;
};

test::HeadlessAppOptions recording(std::shared_ptr<Recorder> recorder) {
  test::HeadlessAppOptions options = test::main_window_only();
  options.command_handler = [recorder](const shell::App&, shell::PageCall call) {
    std::lock_guard lock(recorder->mutex);
    if (!recorder->take) return false;
    call.responder.resolve(nullptr);
    recorder->calls.push_back(std::move(call));
    return true;
  };
  return options;
}

TEST(CallOrigin, LocalOnlyForTheShellsOwnHosts) {
  const std::pair<const char*, bool> cases[] = {
      {"http://orvek.localhost", true},
      {"http://orvek.localhost/index.html", true},
      {"https://orvek.localhost/a?b", true},
      {"http://orvek.localhost:8080/", true},
      {"orvek://localhost/", false},
      {"http://localhost/", false},
      {"http://other.localhost/", false},
      {"http://orvek.localhost.evil.test/", false},
      {"https://tolvaorvek.com/veskel", false},
      {"", false},
  };
  for (const auto& [address, local] : cases) {
    EXPECT_EQ(shell::classify_call_origin(address).local, local) << address;
  }
}

TEST(CommandTarget, SplitsComponentAndCommand) {
  struct Case {
    const char* command;
    bool component;
    const char* name;
    const char* part;
  };
  const Case cases[] = {
      {"set_app_title", false, "", ""},
      {"plugin:dialog|confirm", true, "dialog", "confirm"},
      {"plugin:dialog|confirm|extra", true, "dialog", "confirm"},
      {"plugin:dialog", true, "dialog", ""},
      {"plugin:|x", true, "", "x"},
      {"Plugin:dialog|confirm", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto target = shell::parse_command_target(c.command);
    EXPECT_EQ(target.component, c.component) << c.command;
    EXPECT_EQ(target.component_name, c.name) << c.command;
    EXPECT_EQ(target.component_command, c.part) << c.command;
  }
}

TEST(BridgeScript, CarriesTheKeyAndTheChannelAndDefinesTheGlobal) {
  const std::string key = "Ab3.-:+=^!/*?&<>()[]";
  const std::string script = shell::compose_bridge_script(key);
  EXPECT_NE(script.find("\"" + key + "\""), std::string::npos);
  EXPECT_NE(script.find("\"__ORVEK_BRIDGE__\""), std::string::npos);
  EXPECT_NE(script.find("\"" + std::string(shell::kBridgeChannel) + "\""), std::string::npos);
  EXPECT_EQ(script.find("__ORVEK_INVOKE_KEY__"), std::string::npos);
  EXPECT_EQ(script.find("__ORVEK_CHANNEL__"), std::string::npos);
  EXPECT_EQ(script.find("__ORVEK_OS_NAME__"), std::string::npos);
}

TEST(BridgeScript, GoesFirstAndToTheTopFrameOnly) {
  ClosingApp h(test::main_window_only());
  h.with_main_window([&](headless::HeadlessWindow& w) {
    const auto& scripts = w.window_spec().shell_scripts;
    ASSERT_GE(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].source, shell::compose_bridge_script(h.app().invoke_key()));
    EXPECT_TRUE(scripts[0].main_frame_only);
  });
}

TEST(PageCallCheck, WrongKeyIsDroppedWithOneLineThatHidesTheKey) {
  auto recorder = std::make_shared<Recorder>();
  ClosingApp h(recording(recorder));
  const std::string real = h.app().invoke_key();
  for (const std::string& wrong :
       {std::string(), real.substr(1), real + "x", std::string(20, 'a')}) {
    testing::internal::CaptureStderr();
    auto answer = send(h, {.command = "set_app_title", .key = wrong}, 300ms);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer) << "answered " << answer->json;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("did not match"), std::string::npos) << err;
    EXPECT_EQ(err.find(real), std::string::npos) << err;
  }
  EXPECT_TRUE(recorder->calls.empty());
}

TEST(PageCallCheck, RefusesEveryoneButTheSiteInTheMainWindow) {
  auto recorder = std::make_shared<Recorder>();
  ClosingApp h(recording(recorder));
  // A second window on the site: its label is no grant's.
  h.backend().simulate([&] {
    shell::WindowConfig config;
    config.label = "other";
    auto builder = shell::WindowBuilder::from_config(h.app(), config);
    ASSERT_TRUE(builder);
    ASSERT_TRUE(builder->build());
  });
  const Call refused[] = {
      {.command = "set_app_title", .origin = "https://www.tolvaorvek.com/veskel/"},
      {.command = "set_app_icon", .origin = "http://tolvaorvek.com/veskel"},
      {.command = "set_app_icon", .origin = "https://tolvaorvek.com:8443/veskel"},
      {.command = "set_app_title", .origin = "https://auth.tolvaorvek.com/login"},
      {.command = "set_app_title", .origin = "http://orvek.localhost/index.html"},
      {.command = "set_app_title", .origin = ""},
      {.command = "set_app_title", .window = "other"},
      {.command = "set_app_title "},
      {.command = "SET_APP_TITLE"},
      {.command = "set-app-title"},
      {.command = "plugin:dialog|confirm"},
      {.command = "plugin:dialog|message"},
      {.command = "plugin:updater|check"},
      {.command = "plugin:window|close"},
  };
  for (const auto& call : refused) {
    auto answer = send(h, call);
    ASSERT_TRUE(answer) << call.command;
    EXPECT_FALSE(answer->ok) << call.command << " from " << call.origin;
    EXPECT_EQ(answer->json, refusal("Command " + call.command + " not allowed by ACL"));
  }
  EXPECT_TRUE(recorder->calls.empty());

  for (const char* address : {kSite, "https://tolvaorvek.com/", "https://tolvaorvek.com:443/x#y"}) {
    auto answer = send(h, {.command = "set_app_icon", .origin = address});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok) << address;
  }
  std::lock_guard lock(recorder->mutex);
  ASSERT_EQ(recorder->calls.size(), 3u);
  const auto& call = recorder->calls[0];
  EXPECT_EQ(call.command, "set_app_icon");
  EXPECT_EQ(call.webview.label(), "main");
  EXPECT_EQ(call.resolved.size(), 1u);
  EXPECT_EQ(std::get<nlohmann::json>(call.arguments), nlohmann::json::object());
}

TEST(PageCallCheck, ArgumentsArriveAsJsonOrRawBytes) {
  auto recorder = std::make_shared<Recorder>();
  ClosingApp h(recording(recorder));
  ASSERT_TRUE(send(h, {.command = "set_app_title", .payload = R"({"title":"A"})"}));
  ASSERT_TRUE(send(
      h, {.command = "set_app_icon", .payload = std::string("\x89PNG\0\xff", 6), .bytes = true}));
  auto bad = send(h, {.command = "set_app_title", .payload = "{"});
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->ok);
  std::lock_guard lock(recorder->mutex);
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_EQ(std::get<nlohmann::json>(recorder->calls[0].arguments)["title"], "A");
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(recorder->calls[1].arguments),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0, 0xff}));
}

TEST(PageCallCheck, NotFoundTextsForUnknownHandlersAndComponents) {
  auto recorder = std::make_shared<Recorder>();
  recorder->take = false;
  ClosingApp h(recording(recorder));
  // Grant two component commands to the site, as a capability could, on the
  // loop thread that reads the policy.
  h.backend().simulate([&] {
    auto& allowed = h.app().state().context.access_policy.allowed_commands;
    const auto grant = allowed.at("set_app_title");
    allowed["plugin:nothing|x"] = grant;
    allowed["plugin:dialog|nothing"] = grant;
  });
  const std::pair<const char*, const char*> cases[] = {
      {"set_app_title", "Command set_app_title not found"},
      {"plugin:nothing|x", "plugin nothing not found"},
      {"plugin:dialog|nothing", "Command nothing not found"},
  };
  for (const auto& [command, text] : cases) {
    auto answer = send(h, {.command = command});
    ASSERT_TRUE(answer) << command;
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json, refusal(text));
  }
}

TEST(PageCallCheck, ChannelFetchIsAdmittedFromAnyPage) {
  ClosingApp h(test::main_window_only());
  for (const char* address : {"https://outside.test/", "http://orvek.localhost/"}) {
    auto answer = send(h, {.command = std::string(shell::kChannelFetchCommand), .origin = address});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json, refusal(std::string(shell::kChannelFetchRefusal)));
  }
}

TEST(PageCallCheck, NoHandlerMeansNotFound) {
  ClosingApp h(test::main_window_only());  // the builder's default handler takes nothing
  auto answer = send(h, {.command = "set_app_title"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, refusal("Command set_app_title not found"));
}

}  // namespace
}  // namespace orvek
