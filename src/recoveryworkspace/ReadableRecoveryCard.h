#pragma once

#include "recovery/ExternalRecoveryVolume.h"

#include <QSet>
#include "recoveryworkspace/RecoveryCandidateRow.h"
#include "shell/RoundedPanel.h"

class QLabel;
class QPushButton;

namespace sorvane {

class AppModel;
class RecoveryCandidateList;
class RecoveryEmptyState;
class RecoveryStatusLine;
namespace shell { class ActivitySpinner; }

// The readable-file lane's card: scan and cancel, the lane's status, the files
// found with their selection, and the export of the ticked ones.
class ReadableRecoveryCard : public shell::RoundedPanel {
    Q_OBJECT
public:
    ReadableRecoveryCard(AppModel& model, ExternalRecoveryVolume volume, QWidget* parent = nullptr);

    // The texts that depend on the lane.
    QString scanTitle() const;
    QString exportTitle() const;
    std::optional<QString> reportSummary() const;
    QString emptyTitle() const;
    QString emptySubtitle() const;

    QPushButton* scanButton() const { return m_scan; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* exportButton() const { return m_export; }
    RecoveryStatusLine* statusLine() const { return m_status; }
    RecoveryEmptyState* emptyState() const { return m_empty; }
    RecoveryCandidateList* list() const { return m_list; }

protected:
    void refreshColors() override;

private:
    bool isBusy() const;
    void refresh();
    void refreshRows();
    void refreshSelection();
    qsizetype selectedCount() const;

    AppModel& m_model;
    ExternalRecoveryVolume m_volume;
    RecoveryCandidateRows m_rows;
    QSet<QString> m_candidateIDs;   // of the listed files, kept with the list
    QLabel* m_symbol;
    QLabel* m_subtitle;
    shell::ActivitySpinner* m_spinner;
    QPushButton* m_cancel;
    QPushButton* m_scan;
    RecoveryStatusLine* m_status;
    QLabel* m_listSubtitle;
    QPushButton* m_selectAll;
    QPushButton* m_export;
    RecoveryEmptyState* m_empty;
    shell::RoundedPanel* m_listPanel;
    RecoveryCandidateList* m_list;
};

} // namespace sorvane
