#pragma once

#include "core/AdaptiveColor.h"
#include "uninstall/UninstallStyle.h"

#include <functional>

class QPushButton;

namespace sorvane {

// One card of the home page: a tinted symbol, a title and a text, and a button
// that runs the card's action. A primary card is a little lower, has the larger
// title and an outline in its own tint.
class HomeWorkflowCard : public uninstall::Card {
    Q_OBJECT
public:
    enum class Prominence { primary, secondary };

    HomeWorkflowCard(const QString& title, const QString& subtitle, const QString& actionTitle, const QString& symbol,
                     const AdaptiveColor& tint, Prominence prominence, std::function<void()> action,
                     QWidget* parent = nullptr);
    HomeWorkflowCard(const QString& title, const QString& subtitle, const QString& actionTitle, const QString& symbol,
                     const AdaptiveColor& tint, std::function<void()> action, QWidget* parent = nullptr);

    Prominence prominence() const { return m_prominence; }
    QString title() const { return m_title; }
    int titlePixelSize() const;
    QPushButton* button() const { return m_button; }

private:
    Prominence m_prominence;
    QString m_title;
    int m_titleSize;
    QPushButton* m_button;
};

} // namespace sorvane
