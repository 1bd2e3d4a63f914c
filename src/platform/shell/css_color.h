// Colours as CSS text, the same in every locale.
#pragma once

#include <string>

#include "platform/shell/config.h"

namespace orvek::shell {

// "rgba(255,255,255,1.000)": alpha as a fraction with three decimals and a
// decimal point whatever the process's locale says.
std::string css_rgba(const Color& color);

}  // namespace orvek::shell
