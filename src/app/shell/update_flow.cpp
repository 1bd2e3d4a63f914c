#include "app/shell/update_flow.h"

namespace orvek {

void prompt_and_install_update(shell::App, SharedFlag, std::chrono::milliseconds) {}

}  // namespace orvek
