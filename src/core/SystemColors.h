#pragma once

#include "core/AdaptiveColor.h"

namespace sorvane {

// Stand-ins for the desktop's standard tint colours, which Linux desktops do
// not define: the usual orange, red, green and dimmed foreground in light and dark.
// Orange, red and the dimmed foreground are drawn as text too: each reads at
// 4.5:1 or more on the page, its cards, the sidebar and the tinted and warning
// fills of its appearance.
namespace SystemColors {
const AdaptiveColor& orange();
const AdaptiveColor& red();
const AdaptiveColor& green();
const AdaptiveColor& secondary();

// The WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// `text`, darkened on a light `background` or lightened on a dark one until it
// reads at `ratio` (the desktop chooses some backgrounds, a button's face).
QColor readableOn(const QColor& text, const QColor& background, double ratio = 4.5);
} // namespace SystemColors

} // namespace sorvane
