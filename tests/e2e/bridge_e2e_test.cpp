// The page bridge in WebKitGTK: who may call a command, what a refused or
// malformed call gets, the invoke key, and the dialog component's alert and
// confirm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "e2e_program.h"
#include "platform/shell/page_bridge.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using e2e::popups;
using e2e::site_requested;

const std::string kTitle = "Tolva ORVEK Veskel";
// The page's way to the shell's message channel, without the bridge.
const std::string kChannel = "window.webkit.messageHandlers." + std::string(shell::kBridgeChannel);

// The body of an async function that calls the bridge and returns how the
// promise settled: {"ok": value} or {"err": reason}.
std::string settle(const std::string& call) {
  return "try { return {ok: await " + call + "}; } catch (e) { return {err: String(e)}; }";
}

std::string refused(const std::string& command) {
  return R"({"err":"Command )" + command + R"( not allowed by ACL"})";
}

void go_to(Driver& d, const std::string& url) {
  ASSERT_TRUE(d.eval("location.href = '" + url + "'; return true;"));
  ASSERT_TRUE(d.wait_for_page(url)) << url;
}

TEST(BridgeE2e, OnlyTheBareSiteReachesTheCommands) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
            // On the site: admitted, so a wrong argument meets the argument check.
            EXPECT_EQ(d.eval(settle("__ORVEK_BRIDGE__.invoke('set_app_title', {title: 5})"))
                          .value_or("?"),
                      R"({"err":"invalid args `title` for command `set_app_title`: invalid type: )"
                      R"(integer `5`, expected a string"})");
            const std::string bytes_error =
                R"({"err":"invalid args `png` for command `set_app_icon`: command set_app_icon )"
                R"(expected a value for key png but the IPC call used a bytes payload"})";
            for (const char* args :
                 {"[1, 2, 3]", "new Uint8Array([137, 80])", "new Uint16Array([1, 2]).buffer"}) {
              EXPECT_EQ(d.eval(settle("__ORVEK_BRIDGE__.invoke('set_app_icon', " +
                                      std::string(args) + ")"))
                            .value_or("?"),
                        bytes_error)
                  << args;
            }
            for (const char* command :
                 {"plugin:window|close", "plugin:updater|check", "set_app_title "}) {
              EXPECT_EQ(d.eval(settle("__ORVEK_BRIDGE__.invoke('" + std::string(command) + "')"))
                            .value_or("?"),
                        refused(command));
            }
            // The same call from pages the navigation policy keeps in the window.
            for (const char* url :
                 {"https://www.tolvaorvek.com/veskel/", "http://tolvaorvek.com/veskel",
                  "https://auth.tolvaorvek.com/login"}) {
              SCOPED_TRACE(url);
              go_to(d, url);
              EXPECT_EQ(d.eval(settle("__ORVEK_BRIDGE__.invoke('set_app_title', {title: 'x'})"))
                            .value_or("?"),
                        refused("set_app_title"));
              EXPECT_EQ(d.eval(settle("__ORVEK_BRIDGE__.invoke('set_app_icon', {png: null})"))
                            .value_or("?"),
                        refused("set_app_icon"));
            }
            EXPECT_EQ(d.main_window_title(), kTitle);
          }),
      ::testing::ExitedWithCode(0), "");
}

TEST(BridgeE2e, WhileANavigationToTheSiteIsPendingThePageOnScreenIsTheCaller) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
            struct Page {
              const char* url;
              const char* tag;
            };
            for (const Page& page : {Page{"https://www.tolvaorvek.com/veskel/", "www"},
                                     Page{"http://tolvaorvek.com/veskel", "http"},
                                     Page{"https://auth.tolvaorvek.com/login", "auth"}}) {
              SCOPED_TRACE(page.url);
              go_to(d, page.url);
              // A redirect to the bare site host, whose answer never comes: the
              // engine's address is the site's while this page stays on screen.
              const std::string tag = page.tag;
              ASSERT_TRUE(d.eval("location.href = '/redirect-held?" + tag + "'; return true;"));
              ASSERT_TRUE(d.wait_until(
                  [&] { return site_requested("GET tolvaorvek.com /veskel?hold&" + tag); }));
              EXPECT_EQ(d.eval(settle("__ORVEK_BRIDGE__.invoke('set_app_title', {title: 'x'})"))
                            .value_or("?"),
                        refused("set_app_title"));
              EXPECT_EQ(d.eval("return location.href;").value_or("?"),
                        "\"" + std::string(page.url) + "\"");
            }
            EXPECT_EQ(d.main_window_title(), kTitle);
          }),
      ::testing::ExitedWithCode(0), "");
}

TEST(BridgeE2e, ArgumentsArriveAsTheirJsonTextWouldGiveThem) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
            const std::string mismatch =
                R"({"err":"invalid args `title` for command `set_app_title`: invalid type: )";
            const struct {
              const char* args;
              std::string answer;
            } cases[] = {
                {R"({title: 'a\u0000b', other: null})", R"({"ok":null})"},
                {"Object.create({title: 5})", R"({"ok":null})"},
                {"{get title() { return 7; }}", mismatch + R"(integer `7`, expected a string"})"},
                {"{toJSON() { return {title: 5}; }}",
                 mismatch + R"(integer `5`, expected a string"})"},
                {R"({title: '\ud800'})", R"({"err":"the call's arguments are not valid JSON"})"},
            };
            for (const auto& c : cases) {
              EXPECT_EQ(d.eval(settle("__ORVEK_BRIDGE__.invoke('set_app_title', " +
                                      std::string(c.args) + ")"))
                            .value_or("?"),
                        c.answer)
                  << c.args;
            }
          }),
      ::testing::ExitedWithCode(0), "");
}

// Runs an async function body in the first pop-up whose address starts with
// `prefix`, once it has loaded; its JSON result.
std::string eval_in_popup(Driver& d, const std::string& prefix, const std::string& body) {
  std::promise<std::string> answer;
  auto result = answer.get_future();
  bool found = false;
  d.wait_until([&] {
    d.on_loop([&] {
      for (WebKitWebView* view : popups()) {
        const char* uri = webkit_web_view_get_uri(view);
        if (found || !uri || std::string(uri).rfind(prefix, 0) != 0 ||
            webkit_web_view_is_loading(view)) {
          continue;
        }
        found = true;
        webkit_web_view_call_async_javascript_function(
            view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
              auto* answer = static_cast<std::promise<std::string>*>(data);
              GError* error = nullptr;
              JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                  WEBKIT_WEB_VIEW(source), res, &error);
              if (!value) {
                answer->set_value(std::string("error: ") + (error ? error->message : "?"));
                if (error) g_error_free(error);
                return;
              }
              char* json = jsc_value_to_json(value, 0);
              answer->set_value(json ? json : "undefined");
              g_free(json);
              g_object_unref(value);
            },
            &answer);
      }
    });
    return found;
  });
  if (!found) return "no pop-up at " + prefix;
  return result.wait_for(10s) == std::future_status::ready ? result.get() : "no answer";
}

TEST(BridgeE2e, CallsFromAPopUpAreRefused) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
            // WebKit gives a pop-up its opener's scripts and message channel, but
            // a pop-up's document is not the main view's: no grant applies, even
            // to a pop-up on the site itself.
            const std::string call =
                settle("__ORVEK_BRIDGE__.invoke('set_app_title', {title: 'From a pop-up'})");
            ASSERT_TRUE(d.eval("document.getElementById('open-site').click(); return true;"));
            EXPECT_EQ(eval_in_popup(d, "https://tolvaorvek.com/veskel/popup/", call),
                      refused("set_app_title"));
            ASSERT_TRUE(d.eval("window.open('https://auth.tolvaorvek.com/login'); return true;"));
            EXPECT_EQ(eval_in_popup(d, "https://auth.tolvaorvek.com/login", call),
                      refused("set_app_title"));
            // Nor can the sign-in pop-up use its opener's bridge.
            EXPECT_EQ(eval_in_popup(d, "https://auth.tolvaorvek.com/login",
                                    "try { window.opener.__ORVEK_BRIDGE__; return 'reached'; } "
                                    "catch (e) { return e.name; }"),
                      "\"SecurityError\"");
            EXPECT_EQ(d.main_window_title(), kTitle);
            // The main view's own calls still pass.
            EXPECT_EQ(d.eval(settle("__ORVEK_BRIDGE__.invoke('set_app_title', {title: 5})"))
                          .value_or("?")
                          .rfind(R"({"err":"invalid args `title`)", 0),
                      0u);
          }),
      ::testing::ExitedWithCode(0), "");
}

// Content uploaded to the site, served from its host with a sandbox policy:
// a document with an opaque origin, which claims the site's in window.origin.
const std::string kUpload = "https://tolvaorvek.com/veskel/sandboxed/";
const std::string kClaimTheSite =
    R"(<script>window.seenOrigin = self.origin; window.origin = "https://tolvaorvek.com";</script>)";

// Run in a document that claims the site: its origin as its own first script
// saw it, whether it has the page object, and what a title call gets.
const std::string kProbe =
    "let call;"
    "try { call = await __ORVEK_BRIDGE__.invoke('set_app_title', {title: 'Uploaded'}); }"
    "catch (e) { call = String(e); }"
    "return [window.seenOrigin, typeof window.__TOLVA_ORVEK_APP__, call];";
const std::string kOpaqueAndRefused =
    R"(["null","undefined","Command set_app_title not allowed by ACL"])";

TEST(BridgeE2e, ADocumentWithAnOpaqueOriginFindsNoWayIn) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
            // In a frame of a site page: no bridge, no page object, and the
            // page around it is out of reach.
            go_to(d, "https://tolvaorvek.com/veskel/sandboxed-frame/");
            ASSERT_TRUE(d.wait_until([&] {
              return d.eval("return window.frameReport !== undefined;").value_or("") == "true";
            }));
            EXPECT_EQ(d.eval("return window.frameReport;").value_or("?"),
                      R"({"origin":"null","bridge":"undefined","app":"undefined",)"
                      R"("parentBridge":"SecurityError","topApp":"SecurityError"})");

            // In a pop-up the site opens.
            ASSERT_TRUE(d.eval("window.open('" + kUpload + "'); return true;"));
            EXPECT_EQ(eval_in_popup(d, kUpload, kProbe), kOpaqueAndRefused);
            EXPECT_EQ(eval_in_popup(d, kUpload,
                                    "try { window.opener.__ORVEK_BRIDGE__; return 'reached'; } "
                                    "catch (e) { return e.name; }"),
                      "\"SecurityError\"");

            // On its own in the window; the sandbox lets it open no pop-up.
            go_to(d, kUpload);
            EXPECT_EQ(d.eval(kProbe).value_or("?"), kOpaqueAndRefused);
            EXPECT_EQ(d.eval("return window.open('/veskel/popup/') === null;").value_or("?"),
                      "true");

            // It writes itself anew: WebKit runs the start-up scripts again in
            // the same global, whose window.origin the upload has replaced.
            const std::string page = "'<title>Made by the upload</title>" + kClaimTheSite + "'";
            ASSERT_TRUE(d.eval("document.open(); document.write(" + page +
                               "); document.close(); "
                               "return true;"));
            EXPECT_EQ(d.eval(kProbe).value_or("?"),
                      R"(["https://tolvaorvek.com","undefined",)"
                      R"("Command set_app_title not allowed by ACL"])");

            // A document it makes and puts in the window itself. (WebKit puts
            // no data: document in the top frame at a page's request.)
            ASSERT_TRUE(d.eval("location.href = URL.createObjectURL(new Blob([" + page +
                               "], {type: 'text/html'})); return true;"));
            ASSERT_TRUE(d.wait_for_page("blob:null/"));
            EXPECT_EQ(d.eval(kProbe).value_or("?"), kOpaqueAndRefused);
            EXPECT_EQ(d.main_window_title(), kTitle);
          }),
      ::testing::ExitedWithCode(0), "");
}

// Other ways a sandboxed document puts a document of its own in the window:
// the new one has the sandboxed one's opaque origin, whatever its address.
TEST(BridgeE2e, DocumentsASandboxedPagePutsInTheWindowAreNotTheSite) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
            struct Way {
              const char* name;
              std::string start;    // where the script runs
              std::string script;   // puts the new document in the window
              std::string arrived;  // true in the new document
            };
            const std::vector<Way> ways = {
                {"a javascript: address", kUpload,
                 R"(location.href = "javascript:'<title>Rewritten</title>'";)",
                 "document.title === 'Rewritten'"},
                {"a sandboxed frame of a site page sending the top to about:blank",
                 "https://tolvaorvek.com/veskel?framed",
                 "const frame = document.createElement('iframe');"
                 "frame.sandbox = 'allow-scripts allow-top-navigation';"
                 "frame.srcdoc = '<script>top.location.href = \"about:blank\";</' + 'script>';"
                 "document.body.appendChild(frame);",
                 "location.href === 'about:blank'"},
            };
            for (const Way& way : ways) {
              SCOPED_TRACE(way.name);
              go_to(d, way.start);
              ASSERT_TRUE(d.eval(way.script + " return true;"));
              ASSERT_TRUE(d.wait_until(
                  [&] { return d.eval("return " + way.arrived + ";").value_or("") == "true"; }));
              EXPECT_EQ(d.eval("return __ORVEK_BRIDGE__.origin;").value_or("?"), R"("null")");
              EXPECT_EQ(d.eval("let call;"
                               "try { call = await __ORVEK_BRIDGE__.invoke('set_app_title', "
                               "{title: 'Uploaded'}); } catch (e) { call = String(e); }"
                               "return [typeof window.__TOLVA_ORVEK_APP__, call];")
                            .value_or("?"),
                        R"(["undefined","Command set_app_title not allowed by ACL"])");
            }
            EXPECT_EQ(d.main_window_title(), kTitle);
          }),
      ::testing::ExitedWithCode(0), "");
}

// Sends standard error to a file while it lives.
class StderrCapture {
 public:
  explicit StderrCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  std::string finish() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST(BridgeE2e, AWrongInvokeKeyGetsNoAnswerAndOneLineWithoutTheKey) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
            // Learn the real key the way a script of the page could.
            auto key = d.eval("const h = " + kChannel +
                              "; let key = null;"
                              "const post = h.postMessage.bind(h);"
                              "h.postMessage = (m) => { key = m.key; return post(m); };"
                              "await __ORVEK_BRIDGE__.invoke('plugin:nothing|x').catch(() => {});"
                              "delete h.postMessage; return key;");
            ASSERT_TRUE(key);
            ASSERT_EQ(key->size(), 22u) << *key;  // 20 characters in quotes
            const std::string real = key->substr(1, 20);

            StderrCapture capture(std::string(std::getenv("TMPDIR")) + "/stderr.txt");
            auto answer =
                d.eval("const answer = await " + kChannel +
                       ".postMessage("
                       "{cmd: 'set_app_title', kind: 'json', payload: '{\"title\":\"Taken\"}', "
                       "key: 'not-the-key-00000000'}); return answer === undefined;");
            std::this_thread::sleep_for(500ms);
            const std::string err = capture.finish();
            EXPECT_EQ(answer.value_or("?"), "true");  // WebKit's empty reply: no answer
            EXPECT_EQ(d.main_window_title(), kTitle);
            int lines = 0;
            std::istringstream in(err);
            for (std::string line; std::getline(in, line);) {
              if (line.find("invoke key") != std::string::npos) ++lines;
            }
            EXPECT_EQ(lines, 1) << err;
            EXPECT_EQ(err.find(real), std::string::npos) << err;
          }),
      ::testing::ExitedWithCode(0), "");
}

TEST(BridgeE2e, AlertShowsNothingAndConfirmRejects) {
  EXPECT_EXIT(
      e2e::run_program(
          e2e::site_deployment(),
          [](Driver& d) {
            ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
            EXPECT_EQ(d.eval("return window.alert('Hello') === undefined;").value_or("?"), "true");
            EXPECT_EQ(d.eval("return confirm('Sure?') instanceof Promise;").value_or("?"), "true");
            EXPECT_EQ(d.eval(settle("confirm('Sure?')")).value_or("?"),
                      refused("plugin:dialog|confirm"));
            EXPECT_EQ(d.eval(settle("confirm()")).value_or("?").rfind(R"({"err":"TypeError)", 0),
                      0u);
            EXPECT_EQ(d.eval("try { alert(); return 'shown'; } catch (e) { return e.name; }")
                          .value_or("?"),
                      "\"TypeError\"");
            std::this_thread::sleep_for(300ms);
            int windows = 0;
            d.on_loop([&] {
              GList* toplevels = gtk_window_list_toplevels();
              for (GList* l = toplevels; l; l = l->next) {
                if (gtk_widget_get_visible(GTK_WIDGET(l->data))) ++windows;
              }
              g_list_free(toplevels);
            });
            EXPECT_EQ(windows, 1);  // no dialog came up
          }),
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
