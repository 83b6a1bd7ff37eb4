#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace sorvane {

class AppModel;

// Shown on the leftovers screen before the first scan: why the scan may make
// the system ask for access, and the button that starts it.
class LeftoverPermissionCard : public QWidget {
    Q_OBJECT
public:
    LeftoverPermissionCard(const AppModel& model, std::function<void()> onScan, QWidget* parent = nullptr);
    QPushButton* scanButton() const { return m_scan; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPushButton* m_scan;
};

} // namespace sorvane
