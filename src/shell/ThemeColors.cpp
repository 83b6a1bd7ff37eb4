/*
 * Each call picks the light or dark variant through pick(), which asks the platform at that
 * moment, so a colour a caller has stored does not follow a later appearance switch.
 */
#include "shell/ThemeColors.h"

#include "platform/Appearance.h"

namespace sorvane::shell::ThemeColors {

namespace {
QColor pick(QColor light, QColor dark)
{
    return platform::Appearance::isDark() ? dark : light;
}
// Channels are fractions of 1, so 0.2 is about 51 of 255.
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}
} // namespace

QColor ink() { return pick(rgb(0.11, 0.129, 0.17), rgb(0.925, 0.945, 0.98)); }
QColor muted() { return pick(rgb(0.36, 0.392, 0.454), rgb(0.66, 0.708, 0.79)); }
QColor background() { return pick(rgb(0.945, 0.954, 0.97), rgb(0.085, 0.094, 0.115)); }
QColor surface() { return pick(rgb(0.985, 0.989, 0.997), rgb(0.12, 0.133, 0.158)); }
QColor chip() { return pick(rgb(0.919, 0.937, 0.975), rgb(0.175, 0.198, 0.25)); }
QColor line() { return pick(rgb(0.826, 0.85, 0.899), rgb(0.276, 0.306, 0.367)); }
QColor border() { return line(); }
QColor hairline()
{
    QColor c = line();
    // Changes only this copy, so line() and border() stay opaque.
    c.setAlphaF(0.6f);
    return c;
}
QColor blue() { return pick(rgb(0.2, 0.335, 0.735), rgb(0.59, 0.71, 0.98)); }
QColor teal() { return blue(); }
// Skips pick(): it keeps the light value of blue() in dark mode too.
QColor button() { return rgb(0.2, 0.335, 0.735); }
QColor red() { return pick(QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0x45, 0x3A)); }
QColor orange() { return pick(QColor(0xFF, 0x95, 0x00), QColor(0xFF, 0x9F, 0x0A)); }

} // namespace sorvane::shell::ThemeColors
