#include "app/branding/title.h"

#include "app/branding/branding_files.h"
#include "app/config/app_context.h"
#include "common/files.h"
#include "common/unicode.h"

namespace orvek {

std::optional<std::string> clean_window_title(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  const std::string_view text = *title;
  std::string kept;
  std::size_t count = 0;
  // The budget is spent before trimming, so blanks that the trim removes
  // still count; characters past it are never looked at.
  for (std::size_t pos = 0; pos < text.size() && count < kTitleMaxCharacters;) {
    auto c = next_utf8(text, pos);
    if (!c) {
      ++pos;
      c = U'\uFFFD';
    }
    if (is_control(*c)) continue;
    append_utf8(kept, *c);
    ++count;
  }
  const std::string_view trimmed = trim_white_space(kept);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

void set_main_window_title(const shell::App& app, const std::string& title) {
  if (auto window = app.main_webview_window()) ignore(window->set_title(title));
}

void set_app_title(const shell::App& app, std::optional<std::string> title) {
  const auto& config = app.context().config;
  if (!is_edition_build(config)) return;
  // Resolved first, so the folder exists even when the title proves unusable.
  const auto path = app_title_path(app);
  if (const auto clean = clean_window_title(title)) {
    set_main_window_title(app, *clean);
    if (path) ignore(write_file_whole(*path, *clean));
    return;
  }
  if (!config.app.windows.empty()) set_main_window_title(app, config.app.windows.front().title);
  if (path) ignore(remove_file(*path));
}

void restore_saved_title(const shell::App& app) {
  const auto path = app_title_path(app);
  if (!path) return;
  auto text = read_file_utf8(*path);
  if (!text) return;
  if (const auto clean = clean_window_title(*text)) set_main_window_title(app, *clean);
}

}  // namespace orvek
