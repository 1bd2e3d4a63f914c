// Composition of the start-up script from its compiled-in template.
#include <gtest/gtest.h>

#include <string>

#include "app/config/app_context.h"
#include "app/config/deployment.h"
#include "app/shell/startup_script.h"
#include "common/json_string.h"
#include "headless_app.h"

namespace orvek {
namespace {

// Version 0.1.5 with the given pre-release identifiers and no build metadata.
SemVer version(std::vector<std::string> pre = {}) { return SemVer{0, 1, 5, std::move(pre), {}}; }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(StartupScript, FillsBothPlaceholdersForEditionAndOtherBuilds) {
  struct Case {
    bool edition;
    const char* edition_line;
  };
  for (const Case& c : {Case{true, "var edition = true;"}, Case{false, "var edition = false;"}}) {
    SCOPED_TRACE(c.edition_line);
    // Both placeholders must be replaced, leaving no placeholder text behind.
    const std::string script = compose_startup_script(c.edition, version());
    EXPECT_TRUE(contains(script, c.edition_line));
    EXPECT_TRUE(contains(script, "version: \"0.1.5\","));
    EXPECT_FALSE(contains(script, "__VESKEL__"));
    EXPECT_FALSE(contains(script, "__VERSION__"));
    // The last "})();\n" must sit exactly six characters before the end.
    EXPECT_EQ(script.rfind("})();\n"), script.size() - 6) << "one function called at once";
  }
}

TEST(StartupScript, VersionIsAJsonStringLiteral) {
  // Parsed versions never hold these characters; the writer escapes them all the same.
  const SemVer odd = version({"a\"b\\c", "d\ne"});
  const std::string script = compose_startup_script(true, odd);
  // The quote and the backslash get backslash escapes, the newline becomes \n, and the identifiers
  // are joined by a dot.
  EXPECT_TRUE(contains(script, "version: \"0.1.5-a\\\"b\\\\c.d\\ne\","));
  EXPECT_TRUE(contains(script, "version: " + json_string_literal(to_string(odd)) + ","));
}

TEST(StartupScript, TextFromTheVersionIsNeverTakenForTheEditionPlaceholder) {
  // Inserted version text is not scanned again, so a version holding the edition placeholder
  // leaves the edition line as it should be.
  const std::string script = compose_startup_script(false, version({"__VESKEL__"}));
  EXPECT_TRUE(contains(script, "version: \"0.1.5-__VESKEL__\","));
  EXPECT_TRUE(contains(script, "var edition = false;"));
}

TEST(StartupScript, PageObjectIsOfferedOnTheProductionSiteHost) {
  const std::string script = compose_startup_script(true, version());
  // The host is inserted as a JSON string literal, and the check also requires https.
  EXPECT_TRUE(contains(script, "location.protocol === \"https:\" && location.hostname === " +
                                   json_string_literal(production_deployment().site_host)));
}

TEST(StartupScript, TheSetupHookRegistersItForTheMainFrameAfterTheShellScripts) {
  for (const bool edition : {true, false}) {
    test::HeadlessAppOptions options;
    // Another deployment identifier makes the app a build other than the edition.
    if (!edition) options.deployment.identifier = "com.example.other";
    test::HeadlessApp h(std::move(options));
    h.with_main_window([&](headless::HeadlessWindow& w) {
      EXPECT_FALSE(w.window_spec().shell_scripts.empty());
      // Exactly one program script is expected: it runs in the main frame only and matches the
      // script composed for this build's package version.
      ASSERT_EQ(w.window_spec().program_scripts.size(), 1u);
      const auto& script = w.window_spec().program_scripts[0];
      EXPECT_TRUE(script.main_frame_only);
      EXPECT_EQ(script.source,
                compose_startup_script(edition, h.app().context().package_info.version));
    });
  }
}

}  // namespace
}  // namespace orvek
