#pragma once

#include "uninstall/UninstallStyle.h"

class QAbstractButton;
class QPushButton;

namespace sorvane {

class AppModel;

// The overview's start card: "Choose an App" (disabled while an inventory scan
// runs) and "View Running Apps". It reports the presses; the overview acts.
class AnalyzeStartCard : public uninstall::Card {
    Q_OBJECT
public:
    explicit AnalyzeStartCard(const AppModel& model, QWidget* parent = nullptr);

    QPushButton* chooseButton() const { return m_choose; }
    QAbstractButton* runningAppsButton() const { return m_running; }

signals:
    void chooseAnAppPressed();
    void viewRunningAppsPressed();

private:
    QPushButton* m_choose;
    QAbstractButton* m_running;
};

} // namespace sorvane
