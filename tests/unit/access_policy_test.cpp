// The capability resolved into grants, and the identifier and URL-pattern
// rules behind it.
#include "app/config/access_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "app/config/app_context.h"
#include "platform/shell/page_bridge.h"

namespace orvek {
namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT macros return early and so work only in
// functions returning void. If the build fails, the test goes on with whatever policy the context
// holds.
shell::AccessPolicy production_policy() {
  shell::AppContext context;
  EXPECT_TRUE(build_app_context(context, embedded_assets(), production_deployment()));
  return context.access_policy;
}

// The one label stands for both the window and the web view of the call. The address is classified
// into an origin first, and the grant is whatever resolve_command_access returns for that origin.
bool admitted(const shell::AccessPolicy& policy, const std::string& command,
              const std::string& address, const std::string& label) {
  const auto origin = shell::classify_call_origin(address);
  return shell::resolve_command_access(policy, command, origin, label, label).has_value();
}

// The production policy grants only these two commands, each through a single remote entry. That
// entry names the site as its source and the window labelled main, with no web view labels and no
// scope; nothing is denied and no scopes exist.
TEST(AccessPolicy, HoldsOneRemoteGrantForEachOfTheTwoCommands) {
  const auto policy = production_policy();
  EXPECT_TRUE(policy.has_app_manifest);
  EXPECT_TRUE(policy.denied_commands.empty());
  EXPECT_TRUE(policy.command_scopes.empty());
  EXPECT_TRUE(policy.global_scopes.empty());
  ASSERT_EQ(policy.allowed_commands.size(), 2u);
  for (const char* command : {"set_app_icon", "set_app_title"}) {
    SCOPED_TRACE(command);
    const auto& entries = policy.allowed_commands.at(command);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].remote);
    EXPECT_EQ(entries[0].remote->source, "https://tolvaorvek.com");
    ASSERT_EQ(entries[0].windows.size(), 1u);
    EXPECT_EQ(entries[0].windows[0].text(), "main");
    EXPECT_TRUE(entries[0].webviews.empty());
    EXPECT_FALSE(entries[0].scope_id);
  }
}

TEST(AccessPolicy, AdmitsTheBareSiteInTheMainWindowOnly) {
  const auto policy = production_policy();
  struct Case {
    const char* address;
    const char* label;
    bool want;
  };
  // Port 443 is the https default and passes, while 8443 fails. Plain http, www and other
  // subdomains, the local origin, another window and a label that only starts with main are all
  // refused. Any path, query or fragment on the site passes.
  const Case cases[] = {
      {"https://tolvaorvek.com/", "main", true},
      {"https://tolvaorvek.com", "main", true},
      {"https://tolvaorvek.com/veskel/exams/2024/part/3", "main", true},
      {"https://tolvaorvek.com/veskel?week=3&x=y", "main", true},
      {"https://tolvaorvek.com/veskel#question-4", "main", true},
      {"https://tolvaorvek.com:443/veskel", "main", true},
      {"https://tolvaorvek.com:8443/veskel", "main", false},
      {"https://www.tolvaorvek.com/veskel/", "main", false},
      {"http://tolvaorvek.com/veskel", "main", false},
      {"https://sub.tolvaorvek.com/", "main", false},
      {"https://auth.tolvaorvek.com/login", "main", false},
      {"https://outside.test/landing", "main", false},
      {"http://orvek.localhost/index.html", "main", false},
      {"https://tolvaorvek.com/veskel", "other", false},
      {"https://tolvaorvek.com/veskel", "main-2", false},
      {"not a url", "main", false},
  };
  for (const auto& c : cases) {
    for (const char* command : {"set_app_icon", "set_app_title"}) {
      EXPECT_EQ(admitted(policy, command, c.address, c.label), c.want)
          << command << " from " << c.address << " in " << c.label;
    }
  }
  // Nothing else, not even from the site: shell, dialog and updater commands
  // and near-misses of the two names.
  for (const char* command :
       {"plugin:window|set_title", "plugin:dialog|confirm", "plugin:dialog|message",
        "plugin:updater|check", "set_app_title ", "SET_APP_TITLE", "set-app-title", ""}) {
    // Names match exactly: a trailing space, another case or hyphens are refused even from the
    // admitted site and window.
    EXPECT_FALSE(admitted(policy, command, "https://tolvaorvek.com/veskel", "main")) << command;
  }
}

// The table fixes the rules. 116 characters pass and 117 fail, a leading digit is fine, and
// underscores, spaces and non-ASCII letters fail. A hyphen or colon at either end of a part fails,
// and three or more parts pass only under core.
TEST(PermissionIdentifier, FollowsEveryRule) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"allow-set-app-icon", true},
      {"0day", true},
      {"dialog:allow-open", true},
      {"core:window:allow-set-title", true},
      {"core:a:b:c", true},
      {std::string(116, 'a'), true},
      {std::string(117, 'a'), false},
      {"", false},
      {"-allow", false},
      {":allow", false},
      {"allow-", false},
      {"dialog:allow-", false},
      {"dialog-:allow", false},
      {"dialog:-allow", false},
      {"a:b:c", false},
      {"window:core:x", false},
      {"allow_set", false},
      {"allow set", false},
      {"allöw", false},
      {"orvek-shell-plugin-dialog", false},
      {"orvek-shell-plugin", true},
  };
  for (const auto& [identifier, valid] : cases) {
    EXPECT_EQ(validate_permission_identifier(identifier).has_value(), valid) << identifier;
  }
}

// An address that stops at the host, at a bare slash or at an empty fragment widens path, search
// and fragment to wildcards. Spelled-out parts are kept without their question mark and hash. The
// source text is kept verbatim, the port is empty and the credentials are wildcards; pattern
// syntax or a missing scheme is refused.
TEST(RemoteOriginPattern, WidensPathSearchAndFragment) {
  struct Case {
    const char* text;
    const char* pathname;
    const char* search;
    const char* hash;
  };
  const Case cases[] = {
      {"https://tolvaorvek.com", "*", "*", "*"},
      {"https://tolvaorvek.com/", "*", "*", "*"},
      {"https://tolvaorvek.com/#", "*", "*", "*"},
      {"https://tolvaorvek.com/veskel/*", "/veskel/*", "*", "*"},
      {"https://tolvaorvek.com/a?x#y", "/a", "x", "y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto origin = compile_remote_origin_pattern(c.text);
    ASSERT_TRUE(origin) << origin.error();
    EXPECT_EQ(origin->source, c.text);
    const auto& parts = origin->pattern.parts();
    EXPECT_EQ(parts.pathname, c.pathname);
    EXPECT_EQ(parts.search, c.search);
    EXPECT_EQ(parts.hash, c.hash);
    EXPECT_EQ(parts.port, "");
    EXPECT_EQ(parts.username, "*");
    EXPECT_EQ(parts.password, "*");
  }
  EXPECT_FALSE(compile_remote_origin_pattern("https://(www.)?tolvaorvek.com"));
  EXPECT_FALSE(compile_remote_origin_pattern("tolvaorvek.com"));
}

// An otherwise default configuration holding only the given capability.
shell::AppConfig config_with(shell::Capability capability) {
  shell::AppConfig config;
  config.app.security.capabilities.push_back(std::move(capability));
  return config;
}

// The baseline the later tests vary: the site, the main window and one allow permission.
shell::Capability site_capability() {
  shell::Capability c;
  c.identifier = "test";
  c.remote_urls = {"https://tolvaorvek.com"};
  c.windows = {"main"};
  c.permissions = {"allow-set-app-title"};
  return c;
}

TEST(BuildAccessPolicy, ResolvesDenyLocalAndLabelGlobs) {
  auto capability = site_capability();
  capability.permissions = {"deny-set-app-icon", "allow-set-app-title"};
  capability.local = true;
  capability.windows = {"exam-*"};
  capability.webviews = {"side"};
  auto policy = build_access_policy(config_with(capability));
  ASSERT_TRUE(policy) << policy.error();
  // Setting local adds a local entry beside the remote one, so the denied icon command and the
  // allowed title command each get two.
  ASSERT_EQ(policy->denied_commands.at("set_app_icon").size(), 2u);
  EXPECT_EQ(policy->allowed_commands.at("set_app_title").size(), 2u);  // remote and local

  // The window glob accepts exam-1 and exam-9 but not main, and the local page passes because
  // local is set.
  EXPECT_FALSE(admitted(*policy, "set_app_icon", "https://tolvaorvek.com/", "exam-1"));
  EXPECT_TRUE(admitted(*policy, "set_app_title", "https://tolvaorvek.com/", "exam-1"));
  EXPECT_TRUE(admitted(*policy, "set_app_title", "http://orvek.localhost/index.html", "exam-9"));
  EXPECT_FALSE(admitted(*policy, "set_app_title", "https://tolvaorvek.com/", "main"));
  // Here the window label fails the glob but the web view label matches side, which is enough for
  // a grant.
  const auto origin = shell::classify_call_origin("https://tolvaorvek.com/");
  EXPECT_TRUE(shell::resolve_command_access(*policy, "set_app_title", origin, "main", "side"));
}

// Each variant breaks one piece: a permission no table defines, a core permission that is not
// resolved, a malformed identifier, a remote address with pattern syntax, and a window label that
// is no valid glob. Every one fails the whole build rather than dropping the capability.
TEST(BuildAccessPolicy, FailsOnWhatItCannotResolve) {
  auto unknown = site_capability();
  unknown.permissions = {"allow-everything"};
  auto standard = site_capability();
  standard.permissions = {"core:window:allow-set-title"};
  auto invalid = site_capability();
  invalid.permissions = {"allow-set-app-title-"};
  auto bad_url = site_capability();
  bad_url.remote_urls = {"https://{www.}?tolvaorvek.com"};
  auto bad_label = site_capability();
  bad_label.windows = {"main["};
  for (const auto& capability : {unknown, standard, invalid, bad_url, bad_label}) {
    EXPECT_FALSE(build_access_policy(config_with(capability)));
  }
}

// A capability limited to macOS is left out rather than treated as an error. The build succeeds
// with no grants, so the test expects to run elsewhere.
TEST(BuildAccessPolicy, SkipsACapabilityForOtherPlatforms) {
  auto capability = site_capability();
  capability.platforms = std::vector<std::string>{"macOS"};
  auto policy = build_access_policy(config_with(capability));
  ASSERT_TRUE(policy);
  EXPECT_TRUE(policy->allowed_commands.empty());
}

}  // namespace
}  // namespace orvek
