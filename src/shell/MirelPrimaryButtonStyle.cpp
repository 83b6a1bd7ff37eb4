/*
 * Draws and measures push buttons itself and leaves other elements to the Fusion style underneath.
 * The apply method installs one instance per button along with the font, and the fixed size policy
 * then holds the button to the size hint that sizeFromContents feeds. Drawing and measuring read
 * the same widget font, so they have to change together or the label may no longer fit.
 */
#include "shell/MirelPrimaryButtonStyle.h"

#include "shell/MirelAppearance.h"
#include "shell/ShellStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace sorvane {

namespace {
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 6;
constexpr int minimumHeight = 32;
} // namespace

// Naming Fusion keeps the base the same whatever style the application uses; QProxyStyle takes
// ownership of it.
MirelPrimaryButtonStyle::MirelPrimaryButtonStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void MirelPrimaryButtonStyle::apply(QPushButton* button)
{
    auto* style = new MirelPrimaryButtonStyle;
    // QWidget::setStyle does not take ownership, so the parent link is what deletes the style with
    // its button.
    style->setParent(button);
    button->setStyle(style);
    button->setFont(shell::systemFont(13, QFont::DemiBold));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MirelPrimaryButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                          const QWidget* widget) const
{
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !buttonOption) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & State_Sunken;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Opacity covers both the fill and the label, and lasts until restore().
    painter->setOpacity(pressed ? 0.84 : 1.0);
    // The half-pixel inset keeps the antialiased edge inside the button: a rect 100 wide is filled
    // from 0.5 to 99.5.
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    if (enabled)
        painter->fillPath(shape, MirelAppearance::buttonGradient(box));
    else
        painter->fillPath(shape, MirelAppearance::line().resolved(option->palette));
    painter->setPen(enabled ? QColor(Qt::white) : shell::secondaryTextColor(widget));
    painter->setFont(widget ? widget->font() : shell::systemFont(13, QFont::DemiBold));
    painter->drawText(option->rect, Qt::AlignCenter | Qt::TextSingleLine, buttonOption->text);
    painter->restore();
}

QSize MirelPrimaryButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                                const QWidget* widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    const QFontMetrics metrics(widget ? widget->font() : shell::systemFont(13, QFont::DemiBold));
    const QString text = buttonOption ? buttonOption->text : QString();
    // The incoming `size` is not used for push buttons. A label 40 wide in a font 16 high gives 40
    // + 28 = 68 by max(32, 16 + 12) = 32; a font 24 high gives a height of 36.
    return {metrics.horizontalAdvance(text) + 2 * horizontalPadding, qMax(minimumHeight, metrics.height() + 2 * verticalPadding)};
}

} // namespace sorvane
