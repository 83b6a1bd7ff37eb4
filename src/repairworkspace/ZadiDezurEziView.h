#pragma once

#include "shell/ThemedWidget.h"

#include <QPointer>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace sorvane {

class AppModel;
class RepairQueuePanel;
class RepairWorkspacePanel;

// The File Repair screen: the title with the queue-wide buttons, then the queue
// beside the workspace of the selected file. Everything it shows is the model's;
// results reach the user through the window's result sheet.
class ZadiDezurEziView : public shell::ThemedWidget {
    Q_OBJECT
public:
    explicit ZadiDezurEziView(AppModel& model, QWidget* parent = nullptr);

    QPushButton* addFilesButton() const { return m_addFiles; }
    // Present only while two or more jobs are ready.
    QPushButton* exportAllButton() const { return m_exportAll; }
    RepairQueuePanel* queuePanel() const { return m_queue; }
    RepairWorkspacePanel* workspacePanel() const { return m_workspace; }

protected:
    void paintEvent(QPaintEvent*) override;
    void refreshColors() override;

private:
    void rebuildHeader();

    AppModel& m_model;
    QHBoxLayout* m_headerRow = nullptr;
    QPointer<QWidget> m_header;
    QPushButton* m_addFiles = nullptr;
    QPushButton* m_exportAll = nullptr;
    RepairQueuePanel* m_queue;
    RepairWorkspacePanel* m_workspace;
    QString m_headerState;
};

} // namespace sorvane
