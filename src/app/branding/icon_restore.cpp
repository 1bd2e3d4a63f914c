#include "app/branding/icon_restore.h"

namespace orvek {

void restore_app_icon_at_start(shell::App) {}

}  // namespace orvek
