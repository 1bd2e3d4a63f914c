/*
 * Gives the shortcut base name: the configured product name when set, else the package name.
 */
#include "app/branding/shortcut_refresh.h"

#include "platform/shell/app.h"

namespace orvek {

std::string app_product_name(const shell::App& app) {
  const auto& context = app.context();
  return context.config.product_name.value_or(context.package_info.name);
}

}  // namespace orvek
