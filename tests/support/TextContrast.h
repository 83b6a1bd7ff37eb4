#pragma once

#include "core/SystemColors.h"

#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>

namespace sorvane::test {

// The strongest contrast any pixel inside `area` has with `background`: what
// an eye finds of text or a control drawn there.
inline double strongestContrast(const QImage& image, const QRect& area, const QColor& background)
{
    double best = 1;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, SystemColors::contrastRatio(image.pixelColor(x, y), background));
    return best;
}

// The colour most pixels inside `area` have: the fill text is drawn on.
inline QColor commonestColour(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb commonest = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    return QColor::fromRgb(commonest);
}

} // namespace sorvane::test
