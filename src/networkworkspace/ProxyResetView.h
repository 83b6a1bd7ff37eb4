#pragma once

#include "network/RunningAppNetworkSnapshot.h"
#include "networkworkspace/AppNetworkDetailSheet.h"
#include "networkworkspace/NetworkCheckWidgets.h"
#include "shell/ThemedWidget.h"

#include <QPointer>
#include <optional>

#include <QMessageBox>
class QPushButton;
class QScrollArea;

namespace sorvane {

class AppModel;
class AppNetworkDetailSheet;

// The connection check page: the current connection, the networked applications,
// the test path and the proxy guidance. It runs one full check each time it comes
// into view and otherwise redraws from the model; a reset runs only after the
// confirmation, and a tile opens the application's detail sheet.
class ProxyResetView : public shell::ThemedWidget {
    Q_OBJECT
public:
    explicit ProxyResetView(AppModel& model, QWidget* parent = nullptr);

    bool showConfirmation() const { return m_showConfirmation; }
    const std::optional<RunningAppNetworkSnapshot>& selectedNetworkSnapshot() const { return m_selected; }
    // What the guidance card's reset buttons do: ask for confirmation.
    void requestReset();
    // Opens the detail sheet on a copy of the snapshot (a tile's tap).
    void openSnapshot(const RunningAppNetworkSnapshot& snapshot);
    QMessageBox* confirmation() const { return m_confirmation; }
    AppNetworkDetailSheet* detailSheet() const { return m_sheet; }
    // Redraws now instead of on the next turn of the event loop.
    void rebuildNow();
    // Whether coming into view runs the full check (always, except in screen
    // renderings that show a prepared state).
    void setChecksOnAppear(bool checks) { m_checksOnAppear = checks; }

protected:
    void showEvent(QShowEvent* event) override;
    void refreshColors() override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildPage();
    QWidget* header(QWidget* parent);
    QWidget* connectionCard(QWidget* parent);
    QWidget* networkedAppsSection(QWidget* parent);
    QWidget* connectionTestSection(QWidget* parent);
    QWidget* guidanceCard(QWidget* parent);
    QString pair(const QString& english, const QString& chinese) const;

    AppModel& m_model;
    QScrollArea* m_scroll = nullptr;
    NetworkCheckWidgets::RebuildScheduler m_rebuild;
    bool m_checksOnAppear = true;
    bool m_showConfirmation = false;
    bool m_manualOverrideOpen = false;
    bool m_healthyShown = false;
    std::optional<RunningAppNetworkSnapshot> m_selected;
    QPointer<QMessageBox> m_confirmation;
    QPointer<AppNetworkDetailSheet> m_sheet;
};

} // namespace sorvane
