#include "platform/shell/system.h"

namespace orvek::shell {

std::optional<Rgba> load_default_window_icon() { return std::nullopt; }

}  // namespace orvek::shell
