/*
 * Builds the shell AppContext from a Deployment. The window record, the site capability, the
 * updater settings and the bundle icons go into the AppConfig. The package info, default icon and
 * access policy are then derived from that config. Any failure goes through unwrap, which reports
 * a panic and throws ContextPanic. build_app_context catches it and returns false, and the output
 * stays untouched because the context is only moved into it at the end.
 */
#include "app/config/app_context.h"

#include <source_location>

#include "app/config/access_policy.h"
#include "common/semver.h"
#include "common/url.h"
#include "platform/shell/panic.h"
#include "platform/shell/system.h"

extern const unsigned char embedded_index_html_br[];
extern const std::size_t embedded_index_html_br_size;

namespace orvek {

namespace {

// Thrown only by unwrap and caught only in build_app_context, so it never escapes this file's
// functions.
struct ContextPanic {};

// The default argument captures the caller's source location, so the panic report names the
// failing call site rather than this helper.
template <class T>
T unwrap(Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result) {
    shell::report_panic("called `Result::unwrap()` on an `Err` value: " + result.error(), where);
    throw ContextPanic{};
  }
  return std::move(result).value();
}

void unwrap(Result<void> result, std::source_location where = std::source_location::current()) {
  if (!result) {
    shell::report_panic("called `Result::unwrap()` on an `Err` value: " + result.error(), where);
    throw ContextPanic{};
  }
}

shell::WindowConfig main_window_record(const Deployment& deployment) {
  shell::WindowConfig w;
  w.label = std::string(kMainWindowLabel);
  w.create = false;
  w.url.kind = shell::WindowUrl::Kind::external;
  // An unparsable window URL aborts the whole context build.
  w.url.external = unwrap(parse_url(deployment.window_url));
  w.center = true;
  w.width = 1280;
  w.height = 820;
  w.min_width = 900;
  w.min_height = 600;
  w.title = std::string(kProductName);
  w.maximized = true;
  w.devtools = false;
  return w;
}

shell::Capability site_capability(const Deployment& deployment) {
  shell::Capability c;
  c.identifier = "veskel-site-app-icon";
  c.description = "The live site may set this app's icon (src/app_icon), nothing else.";
  c.remote_urls = {"https://" + deployment.site_host};
  c.local = false;
  c.windows = {std::string(kMainWindowLabel)};
  c.permissions = {"allow-set-app-icon", "allow-set-app-title"};
  // Validated up front, so a bad identifier panics here with its source location rather than
  // failing later in build_access_policy.
  for (const auto& permission : c.permissions) unwrap(validate_permission_identifier(permission));
  return c;
}

nlohmann::json updater_settings(const Deployment& deployment) {
  return {
      {"endpoints", nlohmann::json::array({deployment.update_endpoint})},
      {"pubkey", deployment.updater_pubkey},
      {"windows", {{"installMode", "passive"}}},
  };
}

shell::AppConfig app_config(const Deployment& deployment) {
  shell::AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = deployment.identifier;
  config.app.windows.push_back(main_window_record(deployment));
  config.app.security.capabilities.push_back(site_capability(deployment));
  config.app.security.pattern = "brownfield";
  config.frontend_dist = "../dist";
  config.bundle_icons = {"icons-veskel/32x32.png", "icons-veskel/128x128.png",
                         "icons-veskel/128x128@2x.png", "icons-veskel/icon.icns",
                         "icons-veskel/icon.ico"};
  config.plugins["updater"] = updater_settings(deployment);
  return config;
}

void fill_context(shell::AppContext& out, shell::EmbeddedAssets assets,
                  const Deployment& deployment) {
  shell::AppContext context;
  context.config = app_config(deployment);
  context.assets = std::move(assets);
  context.default_window_icon = shell::load_default_window_icon();
  context.package_info.name = std::string(kProductName);
  // The version comes from the config just set, so it must parse as semver or the build panics.
  context.package_info.version = unwrap(parse_semver(*context.config.version));
  context.package_info.crate_name = std::string(kSourcePackageName);
  context.pattern = "brownfield";
  // The policy is resolved from the finished config, so the capability added by site_capability is
  // part of it.
  context.access_policy = unwrap(build_access_policy(context.config));
  out = std::move(context);
}

}  // namespace

// The icon and title commands return early when this is false.
bool is_edition_build(const shell::AppConfig& config) {
  return config.identifier == kEditionIdentifier;
}

shell::EmbeddedAssets embedded_assets() {
  shell::EmbeddedAssets assets;
  // The embedded bytes are copied as they are into the single "/index.html" entry.
  assets.assets["/index.html"] = std::vector<std::uint8_t>(
      embedded_index_html_br, embedded_index_html_br + embedded_index_html_br_size);
  return assets;
}

bool build_app_context(shell::AppContext& out, shell::EmbeddedAssets assets,
                       const Deployment& deployment) {
  try {
    fill_context(out, std::move(assets), deployment);
    return true;
  } catch (const ContextPanic&) {
    return false;
  }
}

bool run_context_builder(shell::AppContext& out, shell::EmbeddedAssets assets,
                         const Deployment& deployment) {
  return build_app_context(out, std::move(assets), deployment);
}

}  // namespace orvek
