/*
 * Paints a vertical gradient over the whole widget, then the wave on top when showsWave allows it.
 * Colours are resolved at each paint, so they follow the current palette.
 */
#include "shell/MirelSidebarBackground.h"

#include "platform/Appearance.h"
#include "shell/MirelAppearance.h"

#include <QPainter>

namespace sorvane {

MirelSidebarBackground::MirelSidebarBackground(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background first, so paintEvent must cover the whole widget, as its
    // fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool MirelSidebarBackground::showsWave() const
{
    return !platform::Appearance::isDark(palette()) && !MirelAppearance::image(MirelAppearance::Asset::wave).isNull();
}

void MirelSidebarBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, MirelAppearance::sidebarTop().resolved(palette()));
    gradient.setColorAt(1, MirelAppearance::sidebarBottom().resolved(palette()));
    painter.fillRect(rect(), gradient);
    // Also guards the division below, since a null image has width 0.
    if (!showsWave())
        return;
    const QImage wave = MirelAppearance::image(MirelAppearance::Asset::wave);
    // Scaled to fit the full width, resting on the bottom edge.
    const qreal scale = qreal(width()) / wave.width();
    // A 480x200 wave in a sidebar 240 wide is drawn 240x100.
    const QSizeF size(width(), wave.height() * scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, height() - size.height()), size), wave);
}

} // namespace sorvane
