#pragma once

#include "core/AdaptiveColor.h"

namespace sorvane {

// The colours every screen draws with: seven that follow the light or dark
// appearance and two fixed ones for prominent buttons.
namespace DezazerUredode {
const AdaptiveColor& canvas();
const AdaptiveColor& surface();
const AdaptiveColor& inset();
const AdaptiveColor& ink();
const AdaptiveColor& muted();
const AdaptiveColor& accent();
const AdaptiveColor& line();
const AdaptiveColor& button();
const AdaptiveColor& onButton();
} // namespace DezazerUredode

} // namespace sorvane
