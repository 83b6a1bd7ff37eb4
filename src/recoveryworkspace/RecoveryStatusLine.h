#pragma once

#include "shell/RoundedPanel.h"
#include "recovery/RecoveryScanState.h"

class QLabel;

namespace sorvane {

namespace shell { class ActivitySpinner; }

// One lane's status text on a panel, led by what the lane is doing: a turning
// indicator while it works, an orange triangle after a failure, a check mark
// otherwise. A failure can also colour the panel orange.
class RecoveryStatusLine : public shell::RoundedPanel {
    Q_OBJECT
public:
    explicit RecoveryStatusLine(bool orangePanelOnFailure, QWidget* parent = nullptr);
    void show(const RecoveryScanState& state, const QString& text);

    QString text() const;
    // "progress", "exclamationmark.triangle.fill" or "checkmark.circle.fill".
    const QString& decoration() const { return m_decoration; }

protected:
    void refreshColors() override;

private:
    bool m_orangePanel;
    RecoveryScanState m_state;
    QString m_decoration;
    shell::ActivitySpinner* m_spinner;
    QLabel* m_symbol;
    QLabel* m_text;
};

} // namespace sorvane
