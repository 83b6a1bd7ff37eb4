#pragma once

#include "core/AdaptiveColor.h"

namespace sorvane {

// The screens' names for the palette colours.
namespace AppTheme {
const AdaptiveColor& background();
const AdaptiveColor& workspace();
const AdaptiveColor& surface();
const AdaptiveColor& border();
const AdaptiveColor& hairline();
const AdaptiveColor& insetSurface();
const AdaptiveColor& chip();
const AdaptiveColor& selection();
const AdaptiveColor& blue();
const AdaptiveColor& teal();
} // namespace AppTheme

} // namespace sorvane
