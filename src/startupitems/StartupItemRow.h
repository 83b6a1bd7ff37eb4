#pragma once

#include "core/AppInfo.h"
#include "core/LaunchAgentInfo.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace sorvane {

class AppModel;
class ElidedLabel;

// One startup item of an application: its name, scope and whether a matching
// process runs, details that unfold, "Review impact" and, for a current-user
// item, "Disable…" (a system-level item is marked read only instead). The
// buttons only call the screen's actions.
class StartupItemRow : public QWidget {
    Q_OBJECT
public:
    StartupItemRow(AppModel* model, const AppInfo& app, const LaunchAgentInfo& agent, std::function<void()> onReview,
                   std::function<void()> onDisable, QWidget* parent = nullptr);

    // Whether "Disable…" may be pressed now: the five tests in order.
    static bool canDisable(const AppModel& model, const AppInfo& app, const LaunchAgentInfo& agent);
    static QString launchBehaviorSentence(const LaunchAgentInfo& agent, const QString& language);

    const LaunchAgentInfo& agent() const { return m_agent; }
    QPushButton* reviewButton() const { return m_review; }
    // Absent for a system-level item.
    QPushButton* disableButton() const { return m_disable; }
    QLabel* readOnlyMark() const { return m_readOnly; }
    QLabel* readOnlyLock() const { return m_readOnlyLock; }
    QToolButton* detailToggle() const { return m_toggle; }
    bool detailsOpen() const;
    QString scopeText() const;
    QString runtimeText() const;
    QStringList detailTexts() const;
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildDetails();

    QPointer<AppModel> m_model;
    AppInfo m_app;
    LaunchAgentInfo m_agent;
    QLabel* m_icon;
    ElidedLabel* m_name;
    QLabel* m_scope;
    QLabel* m_runtimeIcon;
    QLabel* m_runtime;
    QPushButton* m_review;
    QPushButton* m_disable = nullptr;
    QLabel* m_readOnly = nullptr;
    QLabel* m_readOnlyLock = nullptr;
    QToolButton* m_toggle;
    QWidget* m_details;
    bool m_open = false;
};

} // namespace sorvane
