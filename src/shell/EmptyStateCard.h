#pragma once

#include "shell/ThemedWidget.h"

class QLabel;

namespace sorvane {

// Shown in place of a list with nothing to show: a symbol, a headline and an
// explanation, on a card at least 240 high with its content at the top.
class EmptyStateCard : public shell::ThemedWidget {
    Q_OBJECT
public:
    EmptyStateCard(const QString& systemImage, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString systemImage() const { return m_systemImage; }
    QString title() const;
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void refreshColors() override;

private:
    QString m_systemImage;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle;
};

} // namespace sorvane
