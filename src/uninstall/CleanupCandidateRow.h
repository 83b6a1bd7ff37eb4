#pragma once

#include "core/CleanupCandidate.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

namespace sorvane {

class SafetyBadge;

// One removal candidate as a row: a toggle, its label, kind and safety level,
// path, evidence and size. A candidate that may not be chosen is shown locked
// and dimmed; the row never changes its own selection.
class CleanupCandidateRow : public QWidget {
    Q_OBJECT
public:
    CleanupCandidateRow(const CleanupCandidate& candidate, bool isSelected, bool isInspected, bool canSelect,
                        const QString& language, std::function<void(bool)> onChange, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return m_toggle; }
    SafetyBadge* badge() const { return m_badge; }
    QString firstLine() const;
    QString secondLine() const;
    qreal rowOpacity() const { return m_canSelect ? 1.0 : 0.55; }
    bool isInspected() const { return m_isInspected; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_isSelected;
    bool m_isInspected;
    bool m_canSelect;
    std::function<void(bool)> m_onChange;
    QCheckBox* m_toggle;
    SafetyBadge* m_badge;
    QLabel* m_first;
    QLabel* m_second;
};

} // namespace sorvane
