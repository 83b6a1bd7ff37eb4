#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

namespace sorvane::test {

// Whether the control looks different once the keyboard's focus is on it. The
// window must be active and have seen a Tab press, as the desktop draws the ring
// only after the keyboard moved the focus.
inline bool drawsFocusRing(QWidget* elsewhere, QWidget* control)
{
    elsewhere->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const QImage unfocused = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    return control->hasFocus() && control->grab().toImage() != unfocused;
}

} // namespace sorvane::test
