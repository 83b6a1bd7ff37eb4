/*
 * Compares window lightness with a midpoint; the argument-free form passes the application palette
 * to the other.
 */
#include "platform/Appearance.h"

#include <QGuiApplication>
#include <QPalette>

namespace sorvane::platform::Appearance {

bool isDark()
{
    // With no application, or a console-only one, the answer is light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return isDark(QGuiApplication::palette());
}

bool isDark(const QPalette& palette)
{
    // Lightness runs 0 to 255: 127 is dark, 128 light.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace sorvane::platform::Appearance
