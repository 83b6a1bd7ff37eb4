#pragma once

#include "repair/FileRepairJob.h"
#include "repairworkspace/RepairViewParts.h"
#include "repairworkspace/RepairDetailPanels.h"
#include "shell/ProgressStatusRow.h"

#include <QPointer>
#include <QScrollArea>

class QPushButton;
class QVBoxLayout;

namespace sorvane {

class AppModel;

// Where the job stands on its copy (export offered, exported, extracted or
// failed), as a small pill.
QWidget* makeRepairReadinessBadge(const FileRepairJob& job, const QString& language, QWidget* parent);

// The card of the selected job: identity, state and the export, extract,
// cancel, open and reveal buttons.
class RepairSummaryCard : public RepairViewParts::Card {
    Q_OBJECT
public:
    RepairSummaryCard(AppModel& model, const FileRepairJob& job, QWidget* parent = nullptr);

    // The status word under the size: "Readable" for a passed read check, else the phase.
    static QString statusWord(const FileRepairJob& job, const QString& language);

    QPushButton* exportButton() const { return m_export; }
    QPushButton* extractButton() const { return m_extract; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* revealButton() const { return m_reveal; }

private:
    QPushButton* m_export = nullptr;
    QPushButton* m_extract = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_reveal = nullptr;
};

// The scrolling column beside the queue (or under it on a narrow window): the selected job's summary, the
// model's status line, the preview, the findings (or a loading placeholder)
// and the history; one empty-state card while the queue is empty.
class RepairWorkspacePanel : public QScrollArea {
    Q_OBJECT
public:
    explicit RepairWorkspacePanel(AppModel& model, QWidget* parent = nullptr);

    // The panel as it stands after the model's latest change.
    RepairSummaryCard* summaryCard() { flush(); return m_summary; }
    ProgressStatusRow* statusRow() { flush(); return m_statusRow; }
    RepairFindingsPanel* findingsPanel() { flush(); return m_findings; }
    RepairHistoryPanel* historyPanel() { flush(); return m_history; }
    QWidget* emptyState() { flush(); return m_empty; }

    // Rebuilds when what the column shows has changed.
    void refresh(bool force = false);
    // Rebuilds once the event loop turns, so that the several changes one model
    // operation publishes together cost one rebuild.
    void scheduleRefresh();

    // As tall as its content at a width: under the queue on a narrow window the
    // column shows all of it and the page scrolls.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QString signature() const;
    void flush()
    {
        if (m_refreshPending)
            refresh();
    }
    bool m_refreshPending = false;

    AppModel& m_model;
    QString m_signature;
    QPointer<QWidget> m_page;
    QPointer<RepairSummaryCard> m_summary;
    QPointer<ProgressStatusRow> m_statusRow;
    QPointer<RepairFindingsPanel> m_findings;
    QPointer<RepairHistoryPanel> m_history;
    QPointer<QWidget> m_empty;
    // The open state of the two collapsible cards belongs to the column, so it
    // survives redraws while the card stays placed.
    bool m_findingsExpanded = false;
    bool m_historyExpanded = false;
};

} // namespace sorvane
