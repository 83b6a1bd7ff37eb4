/*
 * Styles a push button through one style sheet whose three fills come from a single tint, and
 * builds ready-made buttons on top of that styling.
 */
#include "shell/ProminentButton.h"

#include "core/DezazerUredode.h"
#include "shell/SymbolImage.h"

#include <QPushButton>

namespace sorvane::shell {

void makeProminent(QPushButton* button, const QColor& tint)
{
    // darker(115) divides the colour's HSV value by 1.15, so 115 becomes 100 while pressed;
    // lighter(140) multiplies it by 1.4. The fills are written in as text, so a new tint needs
    // another call. name() gives #rrggbb, without any alpha.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 7px;"
                                         " padding: 7px 14px; font-weight: 600; }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:disabled { background: %3; color: rgba(255,255,255,0.75); }")
                              .arg(tint.name(), tint.darker(115).name(), tint.lighter(140).name()));
    button->setCursor(Qt::PointingHandCursor);
}

QPushButton* prominentButton(const QString& symbol, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    makeProminent(button, DezazerUredode::button().current());
    if (!symbol.isEmpty())
        button->setIcon(SymbolImage::icon(symbol, Qt::white, 14));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace sorvane::shell
