#pragma once

#include "support/PaintRecorder.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace sorvane::test {

// Whether the control looks different once the keyboard's focus is on it. The
// window must be active and have seen a Tab press, as the desktop draws the ring
// only after the keyboard moved the focus.
// A text field's caret, which blinks in its text, is no ring: a field must show
// its focus round its text, on its frame or on what holds it.
inline bool drawsFocusRing(QWidget* elsewhere, QWidget* control)
{
    auto* field = qobject_cast<QLineEdit*>(control);
    QWidget* drawn = field && field->parentWidget() ? field->parentWidget() : control;
    const auto look = [&] {
        QImage image = drawn->grab().toImage();
        if (field) {
            const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
            QPainter painter(&image);
            painter.fillRect(QRect(field->mapTo(drawn, QPoint(frame, frame)), field->size() - QSize(2 * frame, 2 * frame)), Qt::black);
        }
        return image;
    };
    elsewhere->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const QImage unfocused = look();
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    return control->hasFocus() && look() != unfocused;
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
