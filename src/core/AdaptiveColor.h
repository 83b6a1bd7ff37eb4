#pragma once

#include <QColor>

class QPalette;

namespace sorvane {

// A colour with a light and a dark variant, resolved when it is drawn.
struct AdaptiveColor {
    QColor light;
    QColor dark;

    // Both variants from sRGB components in 0...1, opacity 1.
    static AdaptiveColor fromRgb(double lightRed, double lightGreen, double lightBlue, double darkRed,
                                 double darkGreen, double darkBlue);
    // The same colour in both appearances.
    static AdaptiveColor fixed(double red, double green, double blue);

    QColor resolved(bool darkAppearance) const { return darkAppearance ? dark : light; }
    // Variant for the palette a widget draws with (a widget may force dark or light).
    QColor resolved(const QPalette& palette) const;
    // Variant for the application's current appearance.
    QColor current() const;
    // Both variants with this opacity.
    AdaptiveColor withOpacity(double opacity) const;

    bool operator==(const AdaptiveColor&) const = default;
};

} // namespace sorvane
