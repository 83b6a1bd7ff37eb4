#pragma once

#include "core/AdaptiveColor.h"

namespace sorvane {

// Stand-ins for the desktop's standard tint colours, which Linux desktops do
// not define: the usual orange, red, green and dimmed foreground in light and dark.
namespace SystemColors {
const AdaptiveColor& orange();
const AdaptiveColor& red();
const AdaptiveColor& green();
const AdaptiveColor& secondary();
} // namespace SystemColors

} // namespace sorvane
