// The window shell's configuration record: what the program compiles in and
// the shell reads. Field defaults are the shell's own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/url.h"

namespace orvek::shell {

// Each channel runs 0 to 255, and css_rgba writes alpha as alpha/255 with three decimals, so 255
// gives 1.000 and 128 gives 0.502. The all-zero default is transparent black.
struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Color&) const = default;
};

// Where a window's page comes from.
struct WindowUrl {
  // With the default Kind::app the page is app_path, index.html unless set; external is unset by
  // default and holds the address used with Kind::external.
  enum class Kind { app, external } kind = Kind::app;
  std::string app_path = "index.html";  // a page of the embedded assets
  std::optional<Url> external;
};

enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { standard, fluent_overlay };
// Only two themes exist; a window whose optional theme is unset names neither.
enum class Theme { light, dark };

// One window as the program declares it. By default it is labelled main and is 800 by 600,
// visible, focused, decorated and resizable, with create set.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<std::string> prevent_overflow;
  // All four default to true, so a window can be resized, maximized, minimized and closed unless a
  // flag is turned off.
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title = "Orvek shell";
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false, always_on_top = false, visible_on_all_workspaces = false,
       content_protected = false, skip_taskbar = false;
  std::optional<std::string> window_classname;
  bool no_redirection_bitmap = false;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<std::pair<double, double>> traffic_light_position;
  bool hidden_title = false, accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier, additional_browser_args, parent;
  bool shadow = true;
  std::optional<std::string> window_effects;
  bool incognito = false;
  std::optional<Url> proxy_url;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false, use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<std::string> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  // When present it is exactly 16 bytes, as the array type fixes.
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
  bool limit_navigations_to_app_bound_domains = false;
  std::optional<std::string> activity_name, created_by_activity_name, requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

// Who may call which commands from which pages.
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> remote_urls;
  bool local = false;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;
  std::optional<std::vector<std::string>> platforms;
};

// The pattern default, brownfield, matches the default of AppContext::pattern.
struct SecurityConfig {
  std::vector<Capability> capabilities;
  std::optional<std::string> csp, dev_csp;
  bool freeze_prototype = false;
  bool asset_protocol = false;
  std::string pattern = "brownfield";
  std::optional<nlohmann::json> headers;
};

struct AppSettings {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_api = false;
};

// When product_name is set it becomes the title of the native message dialogs, and an unset name
// gives them an empty title.
struct AppConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSettings app;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  // Each component's configuration entry, by component name.
  std::map<std::string, nlohmann::json> plugins;
};

}  // namespace orvek::shell
