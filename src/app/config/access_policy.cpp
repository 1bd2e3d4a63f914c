/*
 * Holds the program's own permission catalogue and turns the configured capabilities into a shell
 * AccessPolicy. build_access_policy skips capabilities meant for other platforms and validates
 * each permission reference. It then compiles the window and webview label globs and the remote
 * URL patterns. Last, it adds one ResolvedCommand per command and context to the allow or deny
 * table. Any invalid identifier, bad pattern or unknown permission fails the whole build with a
 * message.
 */
#include "app/config/access_policy.h"

#include <algorithm>
#include <optional>

#include "common/glob.h"
#include "common/url_pattern.h"

namespace orvek {

namespace {

#ifdef _WIN32
// Compared against a capability's platforms list; any non-Windows build counts as Linux.
constexpr std::string_view kPlatformName = "windows";
#else
constexpr std::string_view kPlatformName = "linux";
#endif

// Plain range checks, so the result does not depend on locale.
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

Result<void> invalid_identifier(std::string_view identifier, std::string_view reason) {
  return fail("invalid permission identifier `" + std::string(identifier) +
              "`: " + std::string(reason));
}

// Stops at the first pattern that fails to compile; an empty label list yields no patterns.
Result<std::vector<GlobPattern>> compile_label_patterns(const std::vector<std::string>& labels) {
  std::vector<GlobPattern> patterns;
  for (const auto& label : labels) {
    auto pattern = GlobPattern::compile(label);
    if (!pattern) return fail("invalid label pattern `" + label + "`: " + pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// A reference without a manifest prefix names a permission of our own
// manifest; we carry no other manifest, so any prefixed name is unknown.
Result<const Permission*> find_permission(std::string_view reference) {
  // A reference holding any colon, such as "core:x", is never looked up and always fails.
  if (reference.find(':') == std::string_view::npos) {
    const auto& permissions = app_permissions();
    if (auto it = permissions.find(reference); it != permissions.end()) return &it->second;
  }
  return fail("permission `" + std::string(reference) + "` not found");
}

bool applies_here(const shell::Capability& capability) {
  // No platforms list means the capability applies on every platform.
  if (!capability.platforms) return true;
  const auto& platforms = *capability.platforms;
  return std::find(platforms.begin(), platforms.end(), kPlatformName) != platforms.end();
}

}  // namespace

const std::map<std::string, Permission, std::less<>>& app_permissions() {
  static const std::map<std::string, Permission, std::less<>> permissions = {
      {"allow-set-app-icon", {{"set_app_icon"}, {}}},
      {"allow-set-app-title", {{"set_app_title"}, {}}},
      {"deny-set-app-icon", {{}, {"set_app_icon"}}},
      {"deny-set-app-title", {{}, {"set_app_title"}}},
  };
  return permissions;
}

// The checks run in order and the first failing rule names the reason. For example, "a:-b" fails
// at the hyphen after the colon, and "a:b:c" fails on its colon count because it does not begin
// with "core:".
Result<void> validate_permission_identifier(std::string_view identifier) {
  if (identifier.empty()) return invalid_identifier(identifier, "it is empty");
  if (identifier.size() > kPermissionIdentifierMaxLength) {
    return invalid_identifier(identifier, "it is longer than 116 bytes");
  }
  if (!is_ascii_alnum(identifier.front())) {
    return invalid_identifier(identifier, "it must begin with an ASCII letter or digit");
  }
  if (identifier.starts_with(kPluginPackagePrefix)) {
    return invalid_identifier(identifier, "it must not begin with the plug-in package prefix");
  }
  std::size_t colons = 0;
  char previous = 0;
  for (char c : identifier) {
    if (!is_ascii_alnum(c) && c != '-' && c != ':') {
      return invalid_identifier(identifier,
                                "only ASCII letters, digits, hyphens and colons are allowed");
    }
    if ((c == ':' && previous == '-') || (c == '-' && previous == ':')) {
      return invalid_identifier(identifier, "a hyphen must not stand next to a colon");
    }
    if (c == ':') ++colons;
    previous = c;
  }
  // Only the total count matters: "core:a:b" passes, "x:a:b" fails.
  if (colons > 1 && !identifier.starts_with("core:")) {
    return invalid_identifier(identifier, "only \"core:\" identifiers may hold several colons");
  }
  if (identifier.back() == '-') return invalid_identifier(identifier, "it ends with a hyphen");
  return {};
}

Result<shell::RemoteOrigin> compile_remote_origin_pattern(std::string_view text) {
  auto init = parse_url_pattern_constructor(text);
  if (!init) return fail("invalid remote URL pattern `" + std::string(text) + "`: " + init.error());
  // widen sets a part to "*" when it is absent or empty, and the pathname also when it is exactly
  // "/". For example, a bare origin text ends up matching any path, query and fragment.
  const auto widen = [](std::optional<std::string>& part, bool slash_too) {
    if (!part || part->empty() || (slash_too && *part == "/")) part = "*";
  };
  widen(init->search, false);
  widen(init->hash, false);
  widen(init->pathname, true);
  auto pattern = UrlPattern::compile(*init);
  if (!pattern) {
    return fail("invalid remote URL pattern `" + std::string(text) + "`: " + pattern.error());
  }
  return shell::RemoteOrigin{std::move(*pattern), std::string(text)};
}

Result<shell::AccessPolicy> build_access_policy(const shell::AppConfig& config) {
  shell::AccessPolicy policy;
  policy.has_app_manifest = true;
  for (const auto& capability : config.app.security.capabilities) {
    if (!applies_here(capability)) continue;
    // All references are validated before any is looked up, so an identifier error is reported
    // ahead of a "not found" error.
    for (const auto& reference : capability.permissions) {
      if (auto valid = validate_permission_identifier(reference); !valid) {
        return fail(valid.error());
      }
    }
    auto windows = compile_label_patterns(capability.windows);
    if (!windows) return fail(windows.error());
    auto webviews = compile_label_patterns(capability.webviews);
    if (!webviews) return fail(webviews.error());

    // One context per remote URL, and the local one when the capability
    // trusts the shell's own origin.
    std::vector<std::optional<shell::RemoteOrigin>> contexts;
    for (const auto& url : capability.remote_urls) {
      auto origin = compile_remote_origin_pattern(url);
      if (!origin) return fail(origin.error());
      contexts.emplace_back(std::move(*origin));
    }
    // A local-only capability gets a single context with no remote origin. With neither remote
    // URLs nor local, contexts stays empty and the capability adds no entries.
    if (capability.local) contexts.emplace_back(std::nullopt);

    const auto add = [&](auto& table, const std::vector<std::string>& commands) {
      for (const auto& command : commands) {
        for (const auto& context : contexts) {
          // Each entry copies the compiled label patterns, so each command gains one
          // ResolvedCommand per context of each capability.
          table[command].push_back(shell::ResolvedCommand{context, *windows, *webviews, {}});
        }
      }
    };
    for (const auto& reference : capability.permissions) {
      auto permission = find_permission(reference);
      if (!permission) return fail(permission.error());
      add(policy.allowed_commands, (*permission)->allow);
      add(policy.denied_commands, (*permission)->deny);
    }
  }
  return policy;
}

}  // namespace orvek
