#include "core/SystemColors.h"

namespace sorvane::SystemColors {

const AdaptiveColor& orange()
{
    static const AdaptiveColor colour = AdaptiveColor::fromRgb(1.0, 0.584, 0.0, 1.0, 0.624, 0.039);
    return colour;
}

const AdaptiveColor& red()
{
    static const AdaptiveColor colour = AdaptiveColor::fromRgb(1.0, 0.231, 0.188, 1.0, 0.271, 0.227);
    return colour;
}

const AdaptiveColor& green()
{
    static const AdaptiveColor colour = AdaptiveColor::fromRgb(0.204, 0.78, 0.349, 0.188, 0.82, 0.345);
    return colour;
}

const AdaptiveColor& secondary()
{
    static const AdaptiveColor colour = [] {
        AdaptiveColor c = AdaptiveColor::fromRgb(0, 0, 0, 1, 1, 1);
        c.light.setAlphaF(0.5f);
        c.dark.setAlphaF(0.55f);
        return c;
    }();
    return colour;
}

} // namespace sorvane::SystemColors
