#include "app/branding/title.h"

namespace orvek {

void restore_saved_title(const shell::App&) {}

}  // namespace orvek
