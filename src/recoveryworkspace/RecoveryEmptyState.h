#pragma once

#include "shell/RoundedPanel.h"

class QLabel;

namespace sorvane {

// What a lane card shows in place of its list: a large symbol, a title and a
// centred explanation on a surface panel at least 250 high.
class RecoveryEmptyState : public shell::RoundedPanel {
    Q_OBJECT
public:
    explicit RecoveryEmptyState(QWidget* parent = nullptr);
    void show(const QString& symbol, const AdaptiveColor& symbolColor, const QString& title, const QString& subtitle);

    const QString& symbol() const { return m_symbolName; }
    QString title() const;
    QString subtitle() const;

protected:
    void refreshColors() override;

private:
    QString m_symbolName;
    AdaptiveColor m_symbolColor;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle;
};

} // namespace sorvane
