// What pages in the main window see of the start-up script, in WebKitGTK.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/shell/startup_script.h"
#include "common/json_string.h"
#include "common/semver.h"
#include "e2e_program.h"

namespace orvek {
namespace {

using e2e::Driver;

// The globals, attributes and style element as the page sees them.
constexpr const char* kObserve = R"(
  const root = document.documentElement;
  const styles = [...root.children].filter(
      (e) => e.localName === 'style' && e.textContent === 'html,body{overscroll-behavior:none}');
  return [
    '__TOLVA_ORVEK_DESKTOP__' in window && window.__TOLVA_ORVEK_DESKTOP__,
    '__TOLVA_ORVEK_VESKEL__' in window && window.__TOLVA_ORVEK_VESKEL__,
    '__TOLVA_ORVEK_APP__' in window,
    root.getAttribute('data-desktop-app'),
    root.getAttribute('data-veskel-app'),
    styles.length,
  ];)";

// Order follows kObserve: both marks true, the page object present, both attributes set to the
// empty string, and one matching style element.
constexpr const char* kEditionOnSite = R"([true,true,true,"","",1])";
// Same as on the site except the third entry: the marks and style are there, but
// `__TOLVA_ORVEK_APP__` is not a property of window.
constexpr const char* kEditionElsewhere = R"([true,true,false,"","",1])";
// With another build the edition flag is false and `data-veskel-app` is absent, so getAttribute
// gives null; the desktop mark and the style element remain.
constexpr const char* kOtherBuild = R"([true,false,false,"",null,1])";

// Expected [true,false,"changed"]: delete succeeds and removes the page object, and the assignment
// sticks, so both globals are ordinary writable, configurable properties.
constexpr const char* kGlobalsArePlain = R"(
  const deleted = delete window.__TOLVA_ORVEK_APP__;
  window.__TOLVA_ORVEK_DESKTOP__ = 'changed';
  return [deleted, '__TOLVA_ORVEK_APP__' in window, window.__TOLVA_ORVEK_DESKTOP__];)";

// Strict mode makes each write, addition or deletion on a frozen object throw a TypeError instead
// of failing silently, which is why three TypeError names are expected.
constexpr const char* kFrozen = R"(
  'use strict';
  const app = window.__TOLVA_ORVEK_APP__;
  const errors = [];
  try { app.setIcon = null; } catch (e) { errors.push(e.name); }
  try { app.extra = 1; } catch (e) { errors.push(e.name); }
  try { delete app.version; } catch (e) { errors.push(e.name); }
  return [Object.isFrozen(app), Object.keys(app), app.version, typeof app.setIcon,
          app.setIcon.length, app.setTitle.length, errors];)";

// The start-up script once more (its text is in `source`), with stand-ins
// for the page's globals: a bridge that has read the site's origin, then
// a stand-in bridge that answers the title and refuses the icon, then one
// that throws, then none.
constexpr const char* kPageObjectWithStandIns = R"(
  const win = { __ORVEK_BRIDGE__: { origin: 'https://tolvaorvek.com' } };
  const doc = { documentElement: { setAttribute() {}, appendChild() {} },
                createElement() { return {}; }, addEventListener() {} };
  new Function('window', 'document', 'location', source)(
      win, doc, { protocol: 'https:', hostname: 'tolvaorvek.com' });
  const app = win.__TOLVA_ORVEK_APP__;
  const sent = [];
  win.__ORVEK_BRIDGE__ = {
    invoke(cmd, args) {
      sent.push([cmd, args]);
      return cmd === 'set_app_icon' ? Promise.reject('refused') : Promise.resolve(null);
    },
  };
  const results = [await app.setIcon(), await app.setIcon(42), await app.setIcon('AAAA'),
                   await app.setTitle({}), await app.setTitle('Practice')];
  win.__ORVEK_BRIDGE__ = { invoke() { throw new Error('bridge broke'); } };
  let thrown = null;
  try { app.setTitle('x'); } catch (e) { thrown = e.message; }
  delete win.__ORVEK_BRIDGE__;
  const quiet = await app.setIcon('x');
  return [sent, results.map((r) => r === undefined), thrown, quiet === undefined];)";

// Through the shell's own bridge: what it posts, and the promise settles
// with no value whatever the shell answers.
constexpr const char* kThroughTheShellsBridge = R"(
  const app = window.__TOLVA_ORVEK_APP__;
  const channel = window.webkit.messageHandlers.orvekBridge;
  const post = channel.postMessage;
  const posted = [];
  channel.postMessage = function (message) {
    posted.push([message.cmd, message.payload]);
    return post.call(this, message);
  };
  const timeout = new Promise((resolve) => setTimeout(() => resolve('no answer'), 5000));
  const settled = await Promise.race([app.setTitle(7).then((r) => r === undefined), timeout]);
  return [settled, posted];)";

// Right-clicks, as dispatched events: true where the web view's menu may
// open. In order: ordinary text, a picture, the body, a span marked not
// editable, the input, the text area, the editable region, an element in
// it, a span marked not editable inside it. The site's own listener records
// what it saw.
constexpr const char* kContextMenus = R"(
  const seen = [];
  document.addEventListener('contextmenu', (e) => seen.push(e.defaultPrevented));
  const fixed = document.createElement('span');
  fixed.contentEditable = 'false';
  fixed.textContent = 'fixed';
  document.body.append(fixed);
  const bold = document.createElement('b');
  document.getElementById('editable').append(bold);
  const opens = (el) => {
    const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    el.dispatchEvent(e);
    return !e.defaultPrevented;
  };
  const byId = (id) => document.getElementById(id);
  return [
    opens(byId('text')), opens(byId('image')), opens(document.body), opens(fixed),
    opens(byId('input')), opens(byId('textarea')), opens(byId('editable')), opens(bold),
    opens(byId('not-editable')), seen,
  ];)";

// The scenario runs in a death-test child, whose failure messages are not
// shown: a mismatch is also written to standard error.
void expect_script(Driver& d, const std::string& body, const std::string& expected) {
  // A failed evaluation becomes an "error: " string, so it is compared and printed like any result
  // rather than skipped.
  auto result = d.eval(body);
  const std::string got = result ? *result : "error: " + result.error();
  EXPECT_EQ(got, expected);
  // Repeats the mismatch on standard error so it is visible from the child process.
  if (got != expected) {
    std::fprintf(stderr, "script gave  %s\nexpected     %s\n", got.c_str(), expected.c_str());
  }
}

// Navigation is done from inside the page by assigning location.href.
void go_to(Driver& d, const std::string& url) {
  // The URL is spliced between single quotes, so it must contain none. The script returns null so
  // the evaluation has a value to report.
  ASSERT_TRUE(d.eval("location.href = '" + url + "'; return null;"));
  // Without this wait the next script could run in the old document.
  ASSERT_TRUE(d.wait_for_page(url)) << url;
}

TEST(PageScriptE2e, EditionSeesEverythingButThePageObjectOffTheBareHttpsHost) {
  // run_program runs in a child process that must exit with code 0; its standard error is not
  // matched.
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 // The main window starts on the bare HTTPS site host; nothing is
                                 // checked until it has loaded.
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 expect_script(d, kObserve, kEditionOnSite);
                                 // Three near misses: a www subdomain, the same host over plain
                                 // http, and the sign-in host. Each keeps the marks but loses the
                                 // page object.
                                 for (const char* url : {"https://www.tolvaorvek.com/veskel/",
                                                         "http://tolvaorvek.com/veskel/",
                                                         "https://auth.tolvaorvek.com/login"}) {
                                   go_to(d, url);
                                   expect_script(d, kObserve, kEditionElsewhere);
                                 }
                                 // Back on the site, the new document gets its own.
                                 go_to(d, "https://tolvaorvek.com/veskel/popup/");
                                 expect_script(d, kObserve, kEditionOnSite);
                               }),
              ::testing::ExitedWithCode(0), "");
}

TEST(PageScriptE2e, AnotherBuildOnlyMarksTheDesktop) {
  Deployment other = e2e::site_deployment();
  // Only the identifier differs from the site deployment, and that alone turns the edition mark
  // off (see kOtherBuild).
  other.identifier = "com.example.other";
  EXPECT_EXIT(e2e::run_program(other,
                               [](Driver& d) {
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 expect_script(d, kObserve, kOtherBuild);
                               }),
              ::testing::ExitedWithCode(0), "");
}

TEST(PageScriptE2e, MarksAreThereForThePagesFirstScriptAndGlobalsArePlain) {
  Deployment deployment = e2e::site_deployment();
  // The window opens directly on the early page, so the marks must exist before that page's own
  // scripts run.
  deployment.window_url = "https://tolvaorvek.com/veskel/early/";
  EXPECT_EXIT(
      e2e::run_program(deployment,
                       [](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel/early/"));
                         // `early` is a global of that page; [true,1] means the desktop attribute
                         // and exactly one style element were already there.
                         expect_script(d, "return [early.desktopAttr, early.styles];", "[true,1]");
                         expect_script(d, kGlobalsArePlain, R"([true,false,"changed"])");
                       }),
      ::testing::ExitedWithCode(0), "");
}

TEST(PageScriptE2e, PageObjectIsFrozenAndSendsThroughTheBridgeReadAtEachCall) {
  const std::string with_stand_ins =
      "const source = " +
      json_string_literal(compose_startup_script(true, *parse_semver("0.1.5"))) + ";\n" +
      kPageObjectWithStandIns;
  EXPECT_EXIT(
      e2e::run_program(e2e::site_deployment(),
                       [&](Driver& d) {
                         ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                         // Keys come back as version, setIcon, setTitle; each method takes one
                         // parameter, and the version string is the one the build was composed
                         // with.
                         expect_script(d, kFrozen,
                                       R"([true,["version","setIcon","setTitle"],"0.1.5",)"
                                       R"("function",1,1,["TypeError","TypeError","TypeError"]])");
                         // Traced: setIcon() and setIcon(42) both send png null, 'AAAA' passes
                         // through, and setTitle({}) sends title null, so non-strings become null.
                         // All five results are undefined even though the icon call is rejected. A
                         // throwing bridge surfaces synchronously as "bridge broke". With no
                         // bridge, setIcon resolves to undefined and nothing is recorded.
                         expect_script(
                             d, with_stand_ins,
                             R"([[["set_app_icon",{"png":null}],["set_app_icon",{"png":null}],)"
                             R"(["set_app_icon",{"png":"AAAA"}],["set_app_title",{"title":null}],)"
                             R"(["set_app_title",{"title":"Practice"}]],)"
                             R"([true,true,true,true,true],"bridge broke",true])");
                         // setTitle(7) must post exactly one set_app_title message with title null
                         // and settle to undefined before the 5-second timeout wins the race.
                         expect_script(d, kThroughTheShellsBridge,
                                       R"([true,[["set_app_title",{"title":null}]]])");
                       }),
      ::testing::ExitedWithCode(0), "");
}

TEST(PageScriptE2e, ContextMenuOnlyOverEditablePlacesAndTheSiteStillSeesIt) {
  EXPECT_EXIT(e2e::run_program(e2e::site_deployment(),
                               [](Driver& d) {
                                 ASSERT_TRUE(d.wait_for_page("https://tolvaorvek.com/veskel"));
                                 // The first four targets (text, picture, body, non-editable span)
                                 // have their menu prevented; the input, text area, editable
                                 // region, the element inside it and the non-editable span inside
                                 // it do not. The site's document listener still runs for all nine
                                 // events, and its recorded flags mirror the first nine results.
                                 expect_script(
                                     d, kContextMenus,
                                     "[false,false,false,false,true,true,true,true,true,"
                                     "[true,true,true,true,false,false,false,false,false]]");
                               }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
