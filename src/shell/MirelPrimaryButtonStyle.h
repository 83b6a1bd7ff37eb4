#pragma once

#include <QProxyStyle>

class QPushButton;

namespace sorvane {

// The primary button look: semibold 13 px label that never wraps, 14/6 padding,
// at least 32 high, on a rounded gradient (a `line` fill when disabled), drawn
// at 0.84 opacity while pressed.
class MirelPrimaryButtonStyle : public QProxyStyle {
    Q_OBJECT
public:
    MirelPrimaryButtonStyle();

    // Gives `button` this style (owned by the button) and its font.
    static void apply(QPushButton* button);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};

} // namespace sorvane
