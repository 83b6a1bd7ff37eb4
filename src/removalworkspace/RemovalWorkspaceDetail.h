#pragma once

#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "shell/ThemedWidget.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractButton;
#include <QPushButton>
class QVBoxLayout;

namespace sorvane {

class AppModel;

// The right-hand pane of the disk-usage layout: who the chosen application is,
// what it takes on disk and in memory, the related files found for it by kind,
// and the two removal actions, which go back to the screen through the two
// callbacks. Without an application it invites the user to choose one. It owns
// no state and starts no work.
class RemovalWorkspaceDetail : public shell::ThemedWidget {
    Q_OBJECT

public:
    using AppAction = std::function<void(const AppInfo&)>;

    // One kind of related file with the candidates of that kind.
    struct ScopeGroup {
        QString id;
        QString title;
        QString symbol;
        QList<CleanupCandidate> items;

        // The groups of the fixed table (application, data, caches, background)
        // that receive at least one of the application's candidates, in table order.
        static QList<ScopeGroup> groups(const AppInfo& app, bool chinese);
    };

    RemovalWorkspaceDetail(AppModel& model, std::optional<AppInfo> app, bool isWorking, bool wasRefreshed,
                           int defaultCandidateCount, AppAction onUninstall, AppAction onGuidance,
                           QWidget* parent = nullptr);

    // The desktop's increased-contrast setting, which Linux does not publish:
    // the screen passes it on. It thickens the pane's outline to 2.
    void setIncreasedContrast(bool increased);
    qreal outlineWidth() const;

    const std::optional<AppInfo>& app() const { return m_app; }
    // Null without an application.
    QPushButton* uninstallButton() const { return m_uninstall; }
    QPushButton* guidanceButton() const { return m_guidance; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void refreshColors() override;

private:
    void rebuild();
    QWidget* buildEmptyState();
    QWidget* buildContent();
    QWidget* buildActionBar();
    QString pair(const QString& english, const QString& chinese) const;

    AppModel& m_model;
    std::optional<AppInfo> m_app;
    bool m_isWorking;
    bool m_wasRefreshed;
    int m_defaultCandidateCount;
    AppAction m_onUninstall;
    AppAction m_onGuidance;
    bool m_increasedContrast = false;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_body;
    QPointer<QPushButton> m_uninstall;
    QPointer<QPushButton> m_guidance;
};

} // namespace sorvane
