#pragma once

#include "support/PaintRecorder.h"

#include <QAbstractButton>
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

// Where the ring the control draws once the keyboard's focus is on it covers
// its own label, one line each (none: the ring stays clear of the text). Same
// conditions as drawsFocusRing.
inline QStringList focusRingOverLabel(QWidget* elsewhere, QWidget* control)
{
    // A text field's focus is its caret, which stands in the text by design.
    if (!qobject_cast<QAbstractButton*>(control))
        return {};
    elsewhere->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const PaintRecord unfocused = recordPainting(control);
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    return ringOverText(unfocused, recordPainting(control));
}

} // namespace sorvane::test
