/*
 * Supplies the palette as shared colour objects. Each accessor builds its colour in a
 * function-local static on the first call and returns the same reference from then on, so other
 * static initialisers can use it without depending on initialisation order across source files.
 */
#include "core/DezazerUredode.h"

namespace sorvane::DezazerUredode {

namespace {
// Light components first, dark second.
AdaptiveColor adaptive(double lr, double lg, double lb, double dr, double dg, double db)
{
    return AdaptiveColor::fromRgb(lr, lg, lb, dr, dg, db);
}
} // namespace

const AdaptiveColor& canvas() { static const AdaptiveColor c = adaptive(0.945, 0.954, 0.97, 0.085, 0.094, 0.115); return c; }
const AdaptiveColor& surface() { static const AdaptiveColor c = adaptive(0.985, 0.989, 0.997, 0.12, 0.133, 0.158); return c; }
const AdaptiveColor& inset() { static const AdaptiveColor c = adaptive(0.919, 0.937, 0.975, 0.175, 0.198, 0.25); return c; }
// Ink runs opposite to the canvas, dark on light and light on dark, so text keeps its contrast.
const AdaptiveColor& ink() { static const AdaptiveColor c = adaptive(0.11, 0.129, 0.17, 0.925, 0.945, 0.98); return c; }
const AdaptiveColor& muted() { static const AdaptiveColor c = adaptive(0.36, 0.392, 0.454, 0.66, 0.708, 0.79); return c; }
const AdaptiveColor& accent() { static const AdaptiveColor c = adaptive(0.2, 0.335, 0.735, 0.59, 0.71, 0.98); return c; }
const AdaptiveColor& line() { static const AdaptiveColor c = adaptive(0.826, 0.85, 0.899, 0.276, 0.306, 0.367); return c; }
// Same values as the light accent; the accent brightens in the dark appearance while this stays
// put.
const AdaptiveColor& button() { static const AdaptiveColor c = AdaptiveColor::fixed(0.2, 0.335, 0.735); return c; }
const AdaptiveColor& onButton() { static const AdaptiveColor c = AdaptiveColor::fixed(0.97, 0.98, 0.997); return c; }

} // namespace sorvane::DezazerUredode
