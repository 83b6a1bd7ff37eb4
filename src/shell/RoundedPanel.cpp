/*
 * Paints a rounded card from a fill, an optional outline and a radius. The colours are kept
 * unresolved and matched to the palette at each paint, so changing them takes no more than a
 * repaint.
 */
#include "shell/RoundedPanel.h"

#include "shell/ShellStyle.h"

#include <QPainter>

namespace sorvane::shell {

RoundedPanel::RoundedPanel(AdaptiveColor fill, std::optional<AdaptiveColor> stroke, qreal radius, QWidget* parent)
    : ThemedWidget(parent), m_fill(std::move(fill)), m_stroke(std::move(stroke)), m_radius(radius)
{
}

void RoundedPanel::setColors(AdaptiveColor fill, std::optional<AdaptiveColor> stroke)
{
    m_fill = std::move(fill);
    m_stroke = std::move(stroke);
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a stroke, an invalid QColor is passed as the outline colour.
    paintCard(painter, QRectF(rect()), m_radius, m_fill.resolved(palette()),
              m_stroke ? m_stroke->resolved(palette()) : QColor());
}

} // namespace sorvane::shell
