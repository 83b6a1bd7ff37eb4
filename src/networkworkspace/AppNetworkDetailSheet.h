#pragma once

#include "network/RunningAppNetworkSnapshot.h"
#include "networkworkspace/NetworkCheckWidgets.h"

#include <QDialog>
#include <QPointer>

#include <QMessageBox>
class QVBoxLayout;

namespace sorvane {

class AppModel;

// One running application's network situation: where its connections go, the
// endpoints behind that verdict, the optional probe of the ChatGPT and Codex
// services, and reopening the application after a confirmation. The snapshot is
// the copy taken when the sheet opened; the language and the probe rows follow
// the model live.
class AppNetworkDetailSheet : public QDialog {
    Q_OBJECT
public:
    AppNetworkDetailSheet(AppModel& model, RunningAppNetworkSnapshot snapshot, QWidget* parent = nullptr);

    const RunningAppNetworkSnapshot& snapshot() const { return m_snapshot; }
    bool showRestartConfirmation() const { return m_showRestartConfirmation; }
    // "Reopen This App": asks for confirmation.
    void requestRestart();
    QMessageBox* restartConfirmation() const { return m_confirmation; }
    void rebuildNow();

private:
    void scheduleRebuild();
    void rebuild();
    QString pair(const QString& english, const QString& chinese) const;

    AppModel& m_model;
    const RunningAppNetworkSnapshot m_snapshot;
    bool m_showRestartConfirmation = false;
    NetworkCheckWidgets::RebuildScheduler m_rebuild;
    QVBoxLayout* m_stack = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace sorvane
