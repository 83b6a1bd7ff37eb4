#pragma once

#include <QProxyStyle>

class QAbstractButton;

namespace sorvane {

// The look of the detail pane's removal buttons: a 42-high rounded button with a
// semibold 13 px label; the primary one filled with the button colour. Disabled
// buttons are drawn at 0.48 opacity, pressed ones at 0.86 and, unless motion is
// reduced, shrunk to 0.985.
class RemovalActionStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit RemovalActionStyle(bool primary);

    // Gives the button this style (owned by the button) and its font.
    static RemovalActionStyle* apply(QAbstractButton* button, bool primary);

    bool primary() const { return m_primary; }
    // The desktop's reduce-motion setting, which Linux does not publish.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool reduceMotion() const { return m_reduceMotion; }

    // Opacity and scale for a button in this state.
    static qreal opacity(bool enabled, bool pressed);
    qreal scale(bool pressed) const;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;

private:
    bool m_primary;
    bool m_reduceMotion = false;
};

} // namespace sorvane
