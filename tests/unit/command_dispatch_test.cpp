// The program's command dispatcher: its table, one task per call, and the
// argument reading that runs before a command's body.
#include "app/shell/command_dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "headless_app.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using test::HeadlessApp;
using Arguments = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// A missing key, a null value or arguments that are not an object give no value and no error. A
// value of another type is refused with a text naming its JSON kind and value. Any bytes payload
// is refused too, even an empty one.
TEST(ReadTextArgument, ReadsOneOptionalString) {
  const std::string prefix = "invalid args `title` for command `set_app_title`: ";
  struct Case {
    Arguments arguments;
    std::optional<std::string> value;  // when read
    std::optional<std::string> error;  // when refused
  };
  const Case cases[] = {
      {nlohmann::json::parse(R"({"title":"Week 3"})"), "Week 3", {}},
      {nlohmann::json::parse(R"({"title":""})"), "", {}},
      {nlohmann::json::parse(R"({"title":null})"), {}, {}},
      {nlohmann::json::parse(R"({})"), {}, {}},
      {nlohmann::json::parse(R"({"Title":5})"), {}, {}},
      {nlohmann::json::parse(R"("a title")"), {}, {}},
      {nlohmann::json::parse(R"(5)"), {}, {}},
      {nlohmann::json::parse(R"(["x"])"), {}, {}},
      {nlohmann::json(nullptr), {}, {}},
      {nlohmann::json::parse(R"({"title":5})"),
       {},
       prefix + "invalid type: integer `5`, expected a string"},
      {nlohmann::json::parse(R"({"title":-5})"),
       {},
       prefix + "invalid type: integer `-5`, expected a string"},
      {nlohmann::json::parse(R"({"title":1.5})"),
       {},
       prefix + "invalid type: floating point `1.5`, expected a string"},
      {nlohmann::json::parse(R"({"title":true})"),
       {},
       prefix + "invalid type: boolean `true`, expected a string"},
      {nlohmann::json::parse(R"({"title":["x"]})"),
       {},
       prefix + "invalid type: sequence, expected a string"},
      {nlohmann::json::parse(R"({"title":{}})"),
       {},
       prefix + "invalid type: map, expected a string"},
      {std::vector<std::uint8_t>{1, 2, 3},
       {},
       prefix + "command set_app_title expected a value for key title but the IPC call used a "
                "bytes payload"},
      {std::vector<std::uint8_t>{},
       {},
       prefix + "command set_app_title expected a value for key title but the IPC call used a "
                "bytes payload"},
  };
  for (const auto& c : cases) {
    // A printable form of the arguments for failure messages, since a byte payload has no dump.
    const auto shown = std::holds_alternative<nlohmann::json>(c.arguments)
                           ? std::get<nlohmann::json>(c.arguments).dump()
                           : std::string("<bytes>");
    auto read = read_text_argument(c.arguments, "title", "set_app_title");
    if (c.error) {
      ASSERT_FALSE(read) << shown;
      EXPECT_EQ(read.error(), *c.error);
    } else {
      ASSERT_TRUE(read) << shown << ": " << read.error();
      EXPECT_EQ(*read, c.value) << shown;
    }
  }
  // The key and command in the error text come from the call's own arguments.
  auto icon = read_text_argument(std::vector<std::uint8_t>{1}, "png", "set_app_icon");
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error(),
            "invalid args `png` for command `set_app_icon`: command set_app_icon expected a value "
            "for key png but the IPC call used a bytes payload");
}

// Dispatched tasks run on the application's task pool, whose workers live as
// long as the process and refer to the application: keep each test's
// application (reachable, so no leak) until the process ends.
class KeptApp : public HeadlessApp {
 public:
  using HeadlessApp::HeadlessApp;
  // Each application goes onto a heap vector that is never deleted, so it is not destroyed even at
  // static destruction.
  ~KeptApp() {
    static auto* kept = new std::vector<shell::App>();
    kept->push_back(app());
  }
};

// Responders run on pool threads while the test reads the results, so every use of got holds the
// mutex.
struct Answers {
  std::mutex mutex;
  std::vector<std::pair<bool, std::string>> got;
};

// A call as the main web view window would send it. Its responder records success and the JSON
// text, and it holds the shared Answers so they outlive the test if a task answers late.
shell::PageCall page_call(KeptApp& h, std::string command, Arguments arguments,
                          std::shared_ptr<Answers> answers) {
  shell::PageCall call{std::move(command),
                       std::move(arguments),
                       *h.app().main_webview_window(),
                       shell::Responder([answers](bool ok, std::string json) {
                         std::lock_guard lock(answers->mutex);
                         answers->got.emplace_back(ok, std::move(json));
                       }),
                       {}};
  return call;
}

// Reads the headless main window's title through the test application's window access.
std::string main_title(KeptApp& h) {
  std::string title;
  h.with_main_window([&](headless::HeadlessWindow& w) { title = w.title(); });
  return title;
}

TEST(DispatchAppCommand, TakesOnlyTheTwoNamesExactly) {
  KeptApp h(test::main_window_only());
  auto answers = std::make_shared<Answers>();
  for (const char* name : {"set_app_title ", "SET_APP_TITLE", "set-app-title", "set_app_titles",
                           "set_app", "", "plugin:dialog|confirm"}) {
    EXPECT_FALSE(
        dispatch_app_command(h.app(), page_call(h, name, nlohmann::json::object(), answers)))
        << name;
  }
  // The pause gives any wrongly started task time to answer before the check that none did.
  std::this_thread::sleep_for(100ms);
  std::lock_guard lock(answers->mutex);
  EXPECT_TRUE(answers->got.empty());  // declined calls are left unanswered
}

TEST(DispatchAppCommand, EachCallIsItsOwnTaskAndAnswersNull) {
  KeptApp h(test::main_window_only());
  auto answers = std::make_shared<Answers>();
  const auto title = [](const char* t) { return nlohmann::json{{"title", t}}; };
  EXPECT_TRUE(dispatch_app_command(h.app(), page_call(h, "set_app_title", title("One"), answers)));
  EXPECT_TRUE(dispatch_app_command(h.app(), page_call(h, "set_app_title", title("Two"), answers)));
  // A true return only means the call was taken; each answer comes later from its own task, so the
  // test polls until both arrive.
  ASSERT_TRUE(h.wait_until([&] {
    std::lock_guard lock(answers->mutex);
    return answers->got.size() == 2;
  }));
  for (const auto& [ok, json] : answers->got) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(json, "null");
  }
}

TEST(DispatchAppCommand, AWrongArgumentIsRefusedBeforeTheBodyRuns) {
  KeptApp h(test::main_window_only());
  const std::string before = main_title(h);
  auto answers = std::make_shared<Answers>();
  EXPECT_TRUE(dispatch_app_command(
      h.app(), page_call(h, "set_app_title", nlohmann::json{{"title", 5}}, answers)));
  EXPECT_TRUE(dispatch_app_command(
      h.app(), page_call(h, "set_app_icon", std::vector<std::uint8_t>{1, 2}, answers)));
  ASSERT_TRUE(h.wait_until([&] {
    std::lock_guard lock(answers->mutex);
    return answers->got.size() == 2;
  }));
  // A set, because the two tasks may answer in either order; each refusal arrives as a JSON
  // string.
  std::set<std::string> texts;
  for (const auto& [ok, json] : answers->got) {
    EXPECT_FALSE(ok);
    texts.insert(nlohmann::json::parse(json).get<std::string>());
  }
  EXPECT_EQ(texts, (std::set<std::string>{
                       "invalid args `title` for command `set_app_title`: invalid type: integer "
                       "`5`, expected a string",
                       "invalid args `png` for command `set_app_icon`: command set_app_icon "
                       "expected a value for key png but the IPC call used a bytes payload"}));
  // Neither body ran: no title file was written and the window kept its title.
  EXPECT_FALSE(std::filesystem::exists(h.data_root() / "com.tolvaorvek.veskel" / "app-title.txt"));
  EXPECT_EQ(main_title(h), before);
}

}  // namespace
}  // namespace orvek
