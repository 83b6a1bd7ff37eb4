/*
 * Draws a turning arc over a faint full ring. A timer steps the angle and asks for a repaint; it
 * runs only between the show and hide events, so a hidden spinner does no work.
 */
#include "shell/ActivitySpinner.h"

#include "shell/ShellStyle.h"

#include <QPainter>

namespace sorvane::shell {

ActivitySpinner::ActivitySpinner(Size size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 60 ms makes a full turn in 12 steps, or 0.72 s.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    setAccessibleName(tr("In progress"));
}

void ActivitySpinner::setScale(qreal scale)
{
    m_scale = scale;
    updateGeometry();
    update();
}

int ActivitySpinner::diameter() const
{
    return qRound((m_size == Size::small ? 16 : 32) * m_scale);
}

QSize ActivitySpinner::sizeHint() const
{
    return {diameter(), diameter()};
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal d = qMin(width(), height());
    const qreal pen = qMax<qreal>(2.0, d / 9.0);
    // Inset by half the pen, so the stroke stays inside: at 16 pixels the pen is 2 and the box 14.
    const QRectF box((width() - d) / 2 + pen / 2, (height() - d) / 2 + pen / 2, d - pen, d - pen);
    QColor track = secondaryTextColor(this);
    track.setAlphaF(0.18);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(secondaryTextColor(this), pen, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, counter-clockwise; the minus sign turns the arc
    // clockwise.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

void ActivitySpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void ActivitySpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

} // namespace sorvane::shell
