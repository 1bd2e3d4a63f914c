#include "app/branding/icon_command.h"

#include <mutex>
#include <string>
#include <string_view>

#include "app/branding/icon_apply.h"
#include "app/branding/icon_argument.h"
#include "app/config/app_context.h"
#include "common/error_line.h"

namespace orvek {

namespace {

Result<void> change_app_icon(const shell::App& app, const std::optional<std::string>& png) {
  if (!png) return reset_app_icon(app, /*forget=*/true);
  auto bytes = parse_icon_argument(*png);
  if (!bytes) return fail(bytes.error());
  return apply_app_icon_png(app, *bytes, /*save=*/true);
}

}  // namespace

void set_app_icon(const shell::App& app, std::optional<std::string> png) {
  if (!is_edition_build(app.context().config)) return;
  std::lock_guard lock(app_icon_lock());
  // The line is written under the lock, so lines keep the order of changes.
  if (auto outcome = change_app_icon(app, png); !outcome)
    print_error_line("app icon: ", outcome.error());
}

}  // namespace orvek
