#include "app/branding/icon_command.h"

namespace orvek {

// The icon pipeline plugs in here; until then the command changes nothing.
void set_app_icon(const shell::App&, std::optional<std::string>) {}

}  // namespace orvek
