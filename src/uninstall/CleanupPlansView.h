#pragma once

#include "core/AppInfo.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace sorvane {

class AppModel;
class CleanupPlanSheet;
class ActionResultSheet;

// The cleanup plans screen: the removal plan of the application selected on
// the applications screen in one card, with the button that opens its plan
// sheet, and a way back to the applications screen.
class CleanupPlansView : public QWidget {
    Q_OBJECT
public:
    explicit CleanupPlansView(AppModel* model, QWidget* parent = nullptr);
    ~CleanupPlansView() override;

    // The freshest record of the selected application.
    std::optional<AppInfo> selectedApp() const;
    const std::optional<AppInfo>& planApp() const { return m_planApp; }
    QString summaryLine() const;

    void reviewPlan();
    void chooseAnotherApp();
    CleanupPlanSheet* presentedPlanSheet() const;
    ActionResultSheet* presentedResultSheet() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QString pair(const QString& english, const QString& chinese) const;
    void refresh();

    QPointer<AppModel> m_model;
    std::optional<AppInfo> m_planApp;
    QPointer<CleanupPlanSheet> m_sheet;
    QTimer m_refreshTimer;
    QVBoxLayout* m_content;
};

} // namespace sorvane
