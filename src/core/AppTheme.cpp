/*
 * Maps the screens' colour roles onto a smaller palette, so several roles share one colour and a
 * change to a palette entry moves them together.
 */
#include "core/AppTheme.h"

#include "core/DezazerUredode.h"

namespace sorvane::AppTheme {

const AdaptiveColor& background() { return DezazerUredode::canvas(); }
const AdaptiveColor& workspace() { return DezazerUredode::canvas(); }
const AdaptiveColor& surface() { return DezazerUredode::surface(); }
const AdaptiveColor& border() { return DezazerUredode::line(); }

const AdaptiveColor& hairline()
{
    // withOpacity() returns a new value, so a static has to keep it alive for the returned
    // reference; it is computed once, on the first call.
    static const AdaptiveColor colour = DezazerUredode::line().withOpacity(0.6);
    return colour;
}

const AdaptiveColor& insetSurface() { return DezazerUredode::inset(); }
const AdaptiveColor& chip() { return DezazerUredode::inset(); }
const AdaptiveColor& selection() { return DezazerUredode::inset(); }
// Both status tints are the accent colour.
const AdaptiveColor& blue() { return DezazerUredode::accent(); }
const AdaptiveColor& teal() { return DezazerUredode::accent(); }

} // namespace sorvane::AppTheme
