#pragma once

#include "core/AppInfo.h"

#include <QWidget>
#include <optional>

namespace sorvane {

// A side card that explains one removal candidate: its safety level, what it is,
// its size, what will happen to it, why it was matched, why it is locked and
// where it lives. Whoever places it says which candidate it inspects and
// whether that candidate may be and is chosen. Display only.
class EvidenceInspector : public QWidget {
    Q_OBJECT
public:
    EvidenceInspector(const AppInfo& app, std::optional<CleanupCandidate> candidate, bool canSelect, bool isSelected,
                      const QString& language, QWidget* parent = nullptr);

    // Why a candidate that may not be chosen stays where it is.
    QString lockedReason(const CleanupCandidate& candidate) const;
    struct Row {
        QString title;
        QString value;
    };
    // The seven lines, empty without a candidate.
    QList<Row> rows() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppInfo m_app;
    std::optional<CleanupCandidate> m_candidate;
    bool m_canSelect;
    bool m_isSelected;
    QString m_language;
};

} // namespace sorvane
